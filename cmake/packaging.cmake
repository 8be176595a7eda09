# "cpack" in a Linux build makes a Debian package of what "cmake --install"
# installs: the programs, the udev rule, the desktop entry, the icon and the
# command line's manual page. dpkg-shlibdeps (dpkg-dev) works out which
# runtime libraries it depends on, so that "apt-get install ./FILE.deb"
# brings them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vuzuzod-toolbox)
set(CPACK_PACKAGE_VERSION 3.1.0)
set(CPACK_PACKAGE_CONTACT "vuzuzod-toolbox developers <vuzuzod-toolbox@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service a VUZUZOD point alerter over USB")
set(CPACK_PACKAGE_DESCRIPTION
  "Firmware and point database upgrades, and reading, writing and erasing the user's points, from a dialog window (vuzuzod-toolbox) or a command line (vuzuzod-cli); vuzuzod-toolbox-sim runs the dialog against a simulated device.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The build keeps its symbols; the package ships without them.
set(CPACK_STRIP_FILES ON)
# udev picks up the new rule; a device plugged in before needs re-plugging.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS udev)
# The group that the udev rule gives the device to is made on install (and
# kept on removal: files and members may still name it).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt loads its window system plugin at run time: no library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
include(CPack)
