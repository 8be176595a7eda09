# The Windows build: the Win32 backend, the two programs and the tests, all
# linked statically so that nothing beyond the system's own DLLs is needed.
# Included from the top CMakeLists.txt in place of the desktop backends when
# the target is Windows (cross-compiled with cmake/mingw-w64-x86_64.cmake).
# The libraries that the system itself links (XML, JSON) are made earlier,
# in cmake/windows-libraries.cmake.

enable_language(RC)
include(${PROJECT_SOURCE_DIR}/cmake/windows-signing.cmake)

# Static C and C++ runtimes, and winpthreads behind std::thread.
add_link_options(-static -static-libgcc -static-libstdc++)

# GoogleTest from the sources Debian ships, built with this toolchain. The
# shared CMake files ask for it with find_package(GTest); this answers them
# (it defines GTest::gtest and GTest::gtest_main itself).
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(VZ_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
add_subdirectory(${VZ_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Not our code: its warnings are not ours to fix.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake "")
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config-version.cmake
  "set(PACKAGE_VERSION 1.12.1)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")

# The test programs run under Wine: at test time, never while building.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/wine-run.sh)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

add_subdirectory(platform/win32)

# The shared CMake files (simulator, scripted UI, tests) link the kernel
# services under the name vz_posix; on Windows the Win32 kernel stands behind it.
add_library(vz_posix ALIAS vz_win32_kernel)

add_subdirectory(simulator)
add_subdirectory(platform/scripted)

# The programs: GUI subsystem, with the icon, logo, version and manifest.
# What is shipped carries no symbols; NAME.exe.debug beside it keeps them
# for debugging, and the program names it (a debug link), so that debuggers
# find it on their own.
find_program(VZ_MINGW_OBJCOPY NAMES ${CMAKE_CXX_COMPILER_TARGET}-objcopy x86_64-w64-mingw32-objcopy REQUIRED)
# Called from the folder that made the target (a POST_BUILD step must be).
# The resource compiler's dependencies are not scanned: the files that the
# .rc takes in are named, so that a changed manifest or picture is rebuilt.
function(vz_resource_depends)
  set(dir ${PROJECT_SOURCE_DIR}/resources)
  set_source_files_properties(${dir}/vuzuzod-toolbox.rc PROPERTIES OBJECT_DEPENDS
    "${dir}/vuzuzod-toolbox.manifest;${dir}/icon.ico;${dir}/logo.bmp;${dir}/logo-2x.bmp")
endfunction()
function(vz_ship_windows_program name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/resources/vuzuzod-toolbox.rc)
  vz_resource_depends()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/resources)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${VZ_MINGW_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${name}> $<TARGET_FILE_NAME:${name}>.debug
    COMMAND ${VZ_MINGW_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${name}>.debug
      $<TARGET_FILE_NAME:${name}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${name}>
    VERBATIM)
  vz_sign_windows_program(${name})
endfunction()
function(vz_add_windows_program name)
  add_executable(${name} WIN32 ${ARGN})
  vz_ship_windows_program(${name})
endfunction()

vz_add_windows_program(vuzuzod-toolbox programs/win32/win_main.cpp)
target_link_libraries(vuzuzod-toolbox PRIVATE vz_core vz_win32_ui vz_win32_hid vz_win32_kernel)

# The simulated VUZUZOD behind the real Win32 dialogs.
vz_add_windows_program(vuzuzod-toolbox-sim programs/win32/sim_main.cpp)
target_compile_definitions(vuzuzod-toolbox-sim PRIVATE VZ_SIMULATED_DEVICE)
target_link_libraries(vuzuzod-toolbox-sim PRIVATE vz_core vz_win32_ui vz_sim vz_win32_kernel)

# vuzuzod-cli.exe: a console program, static like the others.
add_subdirectory(cli)

# The programs for download: the three in a zip with a short readme (its
# lines ended for Notepad), made by every build.
find_program(VZ_ZIP zip REQUIRED)
set(VZ_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/vuzuzod-toolbox-3.1-windows.zip)
add_custom_command(OUTPUT ${VZ_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VZ_WINDOWS_ZIP} ${CMAKE_BINARY_DIR}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/windows-readme.txt ${CMAKE_BINARY_DIR}/README.txt
  COMMAND ${VZ_ZIP} -q -j -X ${VZ_WINDOWS_ZIP}
    $<TARGET_FILE:vuzuzod-toolbox> $<TARGET_FILE:vuzuzod-toolbox-sim> $<TARGET_FILE:vuzuzod-cli>
  COMMAND ${VZ_ZIP} -q -j -X -l ${VZ_WINDOWS_ZIP} ${CMAKE_BINARY_DIR}/README.txt
  DEPENDS vuzuzod-toolbox vuzuzod-toolbox-sim vuzuzod-cli ${PROJECT_SOURCE_DIR}/resources/windows-readme.txt
  VERBATIM)
add_custom_target(windows-zip ALL DEPENDS ${VZ_WINDOWS_ZIP})
include(${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake)

enable_testing()
# The tests compare English: VUZUZOD_LANGUAGE=en for every test under Wine,
# whatever this machine's language (which Wine gives as the user's).
# (The programs under Wine ask nothing else; the locale Wine runs in stays.)
file(WRITE ${CMAKE_BINARY_DIR}/tests-in-english.cmake "set(ENV{VUZUZOD_LANGUAGE} en)\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_BINARY_DIR}/tests-in-english.cmake)
add_subdirectory(tests)
add_subdirectory(tests/windows)
# The benchmark, to run under Wine (scripts/bench.sh --windows).
add_subdirectory(bench)
