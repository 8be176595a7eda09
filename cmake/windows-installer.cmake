# The installer for download, beside the zip: the three programs and
# README.txt, Start menu entries and an entry in Apps (resources/
# windows-installer.nsi, made by scripts/make-windows-installer.sh with
# NSIS), signed when the build signs (cmake/windows-signing.cmake).
find_program(VZ_MAKENSIS makensis REQUIRED)
set(VZ_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/vuzuzod-toolbox-3.1-windows-setup.exe)
add_custom_command(OUTPUT ${VZ_WINDOWS_INSTALLER}
  COMMAND ${VZ_SIGN_ENV} bash ${PROJECT_SOURCE_DIR}/scripts/make-windows-installer.sh
    ${VZ_WINDOWS_INSTALLER} 3.1
    $<TARGET_FILE:vuzuzod-toolbox> $<TARGET_FILE:vuzuzod-toolbox-sim> $<TARGET_FILE:vuzuzod-cli>
    ${CMAKE_BINARY_DIR}/README.txt
  # README.txt is made with the zip.
  DEPENDS ${VZ_WINDOWS_ZIP} vuzuzod-toolbox vuzuzod-toolbox-sim vuzuzod-cli
    ${PROJECT_SOURCE_DIR}/resources/windows-installer.nsi ${PROJECT_SOURCE_DIR}/resources/icon.ico
    ${PROJECT_SOURCE_DIR}/scripts/make-windows-installer.sh ${PROJECT_SOURCE_DIR}/scripts/sign-windows.sh
    ${VZ_SIGN_STAMP}
  VERBATIM)
add_custom_target(windows-installer ALL DEPENDS ${VZ_WINDOWS_INSTALLER})
