# The libraries of the map formats for the Windows build, ready before the
# system library links them (also when only that library is built). pugixml
# is compiled from the Debian source that scripts/install-deps.sh unpacks;
# nlohmann-json is header-only and comes from Debian's package.

set(VZ_PUGIXML_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/pugixml CACHE PATH
  "pugixml sources to build for Windows (apt-get source pugixml)")
if(NOT EXISTS ${VZ_PUGIXML_SOURCE}/src/pugixml.cpp)
  message(FATAL_ERROR "No pugixml sources in ${VZ_PUGIXML_SOURCE}: run scripts/install-deps.sh")
endif()
add_library(vz_pugixml STATIC ${VZ_PUGIXML_SOURCE}/src/pugixml.cpp)
target_include_directories(vz_pugixml SYSTEM PUBLIC ${VZ_PUGIXML_SOURCE}/src)
# Not our code: its warnings are not ours to fix.
target_compile_options(vz_pugixml PRIVATE -w)
add_library(pugixml::pugixml ALIAS vz_pugixml)

# Only the nlohmann/ folder, through a folder of its own: putting
# /usr/include itself on the path would mix Linux's C headers into the
# mingw-w64 build.
set(VZ_NLOHMANN_INCLUDE /usr/include/nlohmann CACHE PATH "nlohmann-json headers (the nlohmann/ folder)")
if(NOT EXISTS ${VZ_NLOHMANN_INCLUDE}/json.hpp)
  message(FATAL_ERROR "No nlohmann/json.hpp in ${VZ_NLOHMANN_INCLUDE}: run scripts/install-deps.sh")
endif()
set(vz_nlohmann_dir ${CMAKE_BINARY_DIR}/include-nlohmann)
file(MAKE_DIRECTORY ${vz_nlohmann_dir})
file(CREATE_LINK ${VZ_NLOHMANN_INCLUDE} ${vz_nlohmann_dir}/nlohmann SYMBOLIC)
add_library(vz_nlohmann_json INTERFACE)
target_include_directories(vz_nlohmann_json SYSTEM INTERFACE ${vz_nlohmann_dir})
add_library(nlohmann_json::nlohmann_json ALIAS vz_nlohmann_json)

# GNU libintl, the catalogs' reader: only the intl part of Debian's gettext
# source, compiled once with mingw-w64 by scripts/build-windows-intl.sh and
# kept under build/deps (a fresh clone pays for it once).
set(VZ_GETTEXT_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/gettext CACHE PATH
  "gettext sources to build libintl from for Windows (apt-get source gettext)")
set(VZ_LIBINTL_DIR ${PROJECT_SOURCE_DIR}/build/deps/libintl-mingw)
if(NOT EXISTS ${VZ_GETTEXT_SOURCE}/gettext-runtime/intl/dcigettext.c)
  message(FATAL_ERROR "No gettext sources in ${VZ_GETTEXT_SOURCE}: run scripts/install-deps.sh")
endif()
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-windows-intl.sh ${VZ_GETTEXT_SOURCE} ${VZ_LIBINTL_DIR}
  RESULT_VARIABLE vz_intl_result)
if(NOT vz_intl_result EQUAL 0)
  message(FATAL_ERROR "Building libintl for Windows failed")
endif()
add_library(vz_libintl STATIC IMPORTED)
set_target_properties(vz_libintl PROPERTIES IMPORTED_LOCATION ${VZ_LIBINTL_DIR}/lib/libintl.a)
target_include_directories(vz_libintl SYSTEM INTERFACE ${VZ_LIBINTL_DIR}/include)

# KMZ: minizip and the zlib under it, both from zlib's Debian source (minizip
# is its contrib/minizip). Only what reading and writing an archive in memory
# needs: no gz files, no file or Win32 I/O of minizip's own.
set(VZ_ZLIB_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/zlib CACHE PATH
  "zlib sources, with contrib/minizip, to build for Windows (apt-get source zlib)")
if(NOT EXISTS ${VZ_ZLIB_SOURCE}/inflate.c OR NOT EXISTS ${VZ_ZLIB_SOURCE}/contrib/minizip/unzip.c)
  message(FATAL_ERROR "No zlib and minizip sources in ${VZ_ZLIB_SOURCE}: run scripts/install-deps.sh")
endif()
# Both are C: the only C the project builds.
enable_language(C)
add_library(vz_minizip STATIC
  ${VZ_ZLIB_SOURCE}/adler32.c ${VZ_ZLIB_SOURCE}/crc32.c ${VZ_ZLIB_SOURCE}/deflate.c
  ${VZ_ZLIB_SOURCE}/inflate.c ${VZ_ZLIB_SOURCE}/inffast.c ${VZ_ZLIB_SOURCE}/inftrees.c
  ${VZ_ZLIB_SOURCE}/trees.c ${VZ_ZLIB_SOURCE}/zutil.c
  ${VZ_ZLIB_SOURCE}/contrib/minizip/ioapi.c ${VZ_ZLIB_SOURCE}/contrib/minizip/unzip.c
  ${VZ_ZLIB_SOURCE}/contrib/minizip/zip.c)
target_include_directories(vz_minizip SYSTEM PUBLIC ${VZ_ZLIB_SOURCE} ${VZ_ZLIB_SOURCE}/contrib/minizip)
target_compile_options(vz_minizip PRIVATE -w)
add_library(minizip::minizip ALIAS vz_minizip)
