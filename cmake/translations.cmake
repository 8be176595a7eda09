# The owner's language: the catalogs of po/<area>/<language>.po, joined per
# language (msgcat) and compiled (msgfmt --check-format) into
# <build>/locale/<language>/LC_MESSAGES/vuzuzod-toolbox.mo, where the
# programs run from the build tree find them; installed to share/locale.
# The pseudo-language is made from every text the tree marks.
set(VZ_LANGUAGES nl de es fr it ca)
set(VZ_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
find_program(VZ_MSGCAT msgcat REQUIRED)
find_program(VZ_MSGFMT msgfmt REQUIRED)
find_program(VZ_XGETTEXT xgettext REQUIRED)
# Debian's own Python, where polib is.
find_program(VZ_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(VZ_PYTHON python3 REQUIRED)
set(VZ_CATALOGS_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/catalogs.py)

set(vz_catalog_files)
foreach(language IN LISTS VZ_LANGUAGES)
  file(GLOB parts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*/${language}.po)
  if(NOT parts)
    continue()
  endif()
  list(SORT parts)
  set(joined ${CMAKE_BINARY_DIR}/po/${language}.po)
  set(catalog ${VZ_LOCALE_DIR}/${language}/LC_MESSAGES/vuzuzod-toolbox.mo)
  add_custom_command(OUTPUT ${catalog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po ${VZ_LOCALE_DIR}/${language}/LC_MESSAGES
    COMMAND ${VZ_MSGCAT} --use-first -o ${joined} ${parts}
    COMMAND ${VZ_MSGFMT} --check-format -o ${catalog} ${joined}
    DEPENDS ${parts}
    COMMENT "Compiling the ${language} catalog"
    VERBATIM)
  list(APPEND vz_catalog_files ${catalog})
  list(APPEND VZ_CATALOG_CODES ${language})
  set(VZ_CATALOG_FILE_${language} ${catalog})
  if(NOT WIN32)
    install(FILES ${catalog} DESTINATION share/locale/${language}/LC_MESSAGES)
  endif()
endforeach()

# The pseudo-language, for the tests and screenshots only (not installed).
file(GLOB_RECURSE vz_marked_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h
  ${PROJECT_SOURCE_DIR}/cli/*.cpp ${PROJECT_SOURCE_DIR}/cli/*.h
  ${PROJECT_SOURCE_DIR}/core/*.cpp ${PROJECT_SOURCE_DIR}/core/*.h
  ${PROJECT_SOURCE_DIR}/database/*.cpp ${PROJECT_SOURCE_DIR}/database/*.h
  ${PROJECT_SOURCE_DIR}/device/*.cpp ${PROJECT_SOURCE_DIR}/device/*.h
  ${PROJECT_SOURCE_DIR}/firmware/*.cpp ${PROJECT_SOURCE_DIR}/firmware/*.h
  ${PROJECT_SOURCE_DIR}/formats/*.cpp ${PROJECT_SOURCE_DIR}/formats/*.h
  ${PROJECT_SOURCE_DIR}/platform/*.cpp ${PROJECT_SOURCE_DIR}/platform/*.h
  ${PROJECT_SOURCE_DIR}/programs/*.cpp ${PROJECT_SOURCE_DIR}/programs/*.h
  ${PROJECT_SOURCE_DIR}/protocol/*.cpp ${PROJECT_SOURCE_DIR}/protocol/*.h
  ${PROJECT_SOURCE_DIR}/resources/*.cpp ${PROJECT_SOURCE_DIR}/resources/*.h
  ${PROJECT_SOURCE_DIR}/simulator/*.cpp ${PROJECT_SOURCE_DIR}/simulator/*.h
  ${PROJECT_SOURCE_DIR}/userpoints/*.cpp ${PROJECT_SOURCE_DIR}/userpoints/*.h)
set(vz_pseudo_catalog ${VZ_LOCALE_DIR}/pseudo/LC_MESSAGES/vuzuzod-toolbox.mo)
add_custom_command(OUTPUT ${vz_pseudo_catalog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po ${VZ_LOCALE_DIR}/pseudo/LC_MESSAGES
  COMMAND ${VZ_PYTHON} ${VZ_CATALOGS_SCRIPT} pot ${CMAKE_BINARY_DIR}/po/vuzuzod-toolbox.pot
  COMMAND ${VZ_PYTHON} ${VZ_CATALOGS_SCRIPT} pseudo ${CMAKE_BINARY_DIR}/po/vuzuzod-toolbox.pot
    ${CMAKE_BINARY_DIR}/po/pseudo.po
  COMMAND ${VZ_MSGFMT} --check-format -o ${vz_pseudo_catalog} ${CMAKE_BINARY_DIR}/po/pseudo.po
  DEPENDS ${vz_marked_sources} ${VZ_CATALOGS_SCRIPT}
  COMMENT "Making the pseudo-language's catalog"
  VERBATIM)
list(APPEND vz_catalog_files ${vz_pseudo_catalog})
list(APPEND VZ_CATALOG_CODES pseudo)
set(VZ_CATALOG_FILE_pseudo ${vz_pseudo_catalog})

add_custom_target(vz_catalogs ALL DEPENDS ${vz_catalog_files})

# The Windows programs carry their catalogs inside: a source that includes
# each .mo's bytes (the assembler's .incbin), compiled again when one
# changes. vz_embed_catalogs(OUT code file code file ...) writes it.
function(vz_embed_catalogs out)
  set(text [=[// Made by cmake/translations.cmake: the catalogs inside the program.
#include "platform/win32/embedded_catalogs.h"
]=])
  set(table "")
  set(files "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs code file)
    list(APPEND files ${file})
    string(APPEND text [=[
asm(".section .rdata,\"dr\"\n.balign 4\n.globl vz_catalog_@code@\nvz_catalog_@code@:\n"
    ".incbin \"@file@\"\n.globl vz_catalog_@code@_end\nvz_catalog_@code@_end:\n.text\n");
extern "C" const unsigned char vz_catalog_@code@[], vz_catalog_@code@_end[];
]=])
    string(APPEND table "    {\"@code@\", vz_catalog_@code@, vz_catalog_@code@_end},\n")
    string(CONFIGURE "${text}" text @ONLY)
    string(CONFIGURE "${table}" table @ONLY)
  endwhile()
  string(APPEND text [=[

namespace win32catalogs {

const EmbeddedCatalog kEmbeddedCatalogs[] = {
]=] "${table}" [=[    {nullptr, nullptr, nullptr},
};

}  // namespace win32catalogs
]=])
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS "${files}")
endfunction()

if(WIN32)
  set(vz_pairs "")
  foreach(code IN LISTS VZ_CATALOG_CODES)
    list(APPEND vz_pairs ${code} ${VZ_CATALOG_FILE_${code}})
  endforeach()
  vz_embed_catalogs(${CMAKE_BINARY_DIR}/embedded_catalogs.cpp ${vz_pairs})
  # A library of its own: a test program that carries its own catalogs
  # defines the table first, and this one is not linked.
  add_library(vz_embedded_catalogs STATIC ${CMAKE_BINARY_DIR}/embedded_catalogs.cpp)
  target_include_directories(vz_embedded_catalogs PUBLIC ${PROJECT_SOURCE_DIR})
  add_dependencies(vz_embedded_catalogs vz_catalogs)
endif()
