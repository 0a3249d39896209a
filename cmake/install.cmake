# What `cmake --install` puts into the prefix: the program, its desktop entry, its icon in the
# hicolor theme (every PNG size and the scalable SVG) and the shared-mime-info type of map files.
# Desktops read the icon and the type only after their caches are rebuilt: the Debian package gets
# that from dpkg triggers; after a plain install into /usr/local run
#   update-mime-database /usr/local/share/mime
#   gtk-update-icon-cache /usr/local/share/icons/hicolor   (where present)
include(GNUInstallDirs)

set(ZIRF_ICON_SIZES 16 32 48 64 128 256)

install(TARGETS zirf zirf-decode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/zirf.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/zirf.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size IN LISTS ZIRF_ICON_SIZES)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/icons/zirf-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME zirf.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/icons/zirf.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The licence, the package changelog and the manual page travel with the program, in the
# places and the form Debian wants them (copyright in the machine-readable format, the
# changelog and the manual page compressed with gzip -9n so that rebuilds give the same bytes).
set(ZIRF_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zirf)
set(ZIRF_PACKAGE_MAINTAINER "ZIRF developers <zirf@example.org>" CACHE STRING
    "Name and e-mail address of whoever builds the package: the Maintainer of the Debian package")
set(ZIRF_DEBIAN_RELEASE 1) # raised for a new package of the same upstream version
set(ZIRF_DEBIAN_VERSION ${PROJECT_VERSION}-${ZIRF_DEBIAN_RELEASE})
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ZIRF_LICENSE)
# The licence body after its title and copyright lines, each line indented by one blank and
# blank lines written " .", as the copyright format requires.
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" ZIRF_LICENSE "${ZIRF_LICENSE}")
string(REGEX REPLACE "\n+$" "" ZIRF_LICENSE "${ZIRF_LICENSE}")
string(REPLACE "\n\n" "\n.\n" ZIRF_LICENSE "${ZIRF_LICENSE}")
string(REPLACE "\n" "\n " ZIRF_LICENSE_TEXT " ${ZIRF_LICENSE}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/dist/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/dist/copyright @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/dist/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.Debian.gz ${CMAKE_CURRENT_BINARY_DIR}/dist/zirf.1.gz
         ${CMAKE_CURRENT_BINARY_DIR}/dist/zirf-decode.1.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog > ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.Debian.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/dist/zirf.1 > ${CMAKE_CURRENT_BINARY_DIR}/dist/zirf.1.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/dist/zirf-decode.1 > ${CMAKE_CURRENT_BINARY_DIR}/dist/zirf-decode.1.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog ${CMAKE_CURRENT_SOURCE_DIR}/dist/zirf.1
          ${CMAKE_CURRENT_SOURCE_DIR}/dist/zirf-decode.1
  VERBATIM)
add_custom_target(zirf_docs ALL
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.Debian.gz ${CMAKE_CURRENT_BINARY_DIR}/dist/zirf.1.gz
          ${CMAKE_CURRENT_BINARY_DIR}/dist/zirf-decode.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dist/copyright ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.Debian.gz
        DESTINATION ${ZIRF_DOC_DIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dist/zirf.1.gz ${CMAKE_CURRENT_BINARY_DIR}/dist/zirf-decode.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dist/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zirf)
