# The Debian package: `cpack -G DEB` in the build folder writes zirf_<version>-<release>_<arch>.deb.
# It installs what cmake/install.cmake names, under /usr. Configure with -DBUILD_TESTING=OFF
# -DZIRF_BENCH=OFF for a package build: the package holds neither.
set(CPACK_PACKAGE_NAME zirf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZIRF developers")
set(CPACK_PACKAGE_CONTACT "${ZIRF_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tile-based pixel graphics tool")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What strip leaves and Debian does not want in a binary goes too, from every program file.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-sections.cmake)
set(CPACK_ZIRF_OBJCOPY ${CMAKE_OBJCOPY})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZIRF_PACKAGE_MAINTAINER}")
# The Debian revision: a package of an upstream release, not a native Debian package.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZIRF_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary first and indents every line of the long description itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ZIRF opens a picture, shows it at an integer zoom from 1 to 10 and treats it
as a sheet of 8x8 or 16x16 tiles: insert or remove a one-pixel grid, swap
tiles by dragging, keep a tile map and save it as a .zirf-map file, put every
tile back home, and save the picture as PNG or BMP.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps finds the shared libraries the programs link (libseccomp2 for the picture
# decoder among them). Qt loads its window-system plugin (xcb) at run time, so nothing
# links it and it is named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")

set(CPACK_GENERATOR DEB)
include(CPack)
