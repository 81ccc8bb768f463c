# The Debian package, made with `cpack -G DEB` in a build folder. It holds
# everything the build installs, of every component, under /usr; its
# dependencies are the ones dpkg-shlibdeps finds for the installed programs.
set(TALMIR_PACKAGE_MAINTAINER "Talmir developers" CACHE STRING
    "The package's Maintainer field: a name and, in angle brackets, an address")

set(CPACK_PACKAGE_NAME talmir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Talmir developers")
set(CPACK_PACKAGE_CONTACT "${TALMIR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Talmir turns a serial port into a pulse-pattern generator: it sends one"
  "8N1 frame, a series of up to 9999 frames or an unbroken stream of the"
  "eight data bits drawn in its window, at 115200 baud divided by a chosen"
  "divisor, and raises or drops DTR and RTS.")
if(WIN32)
  # The Windows zip (`cpack -G ZIP`): bin/talmir-cli.exe, with the README
  # and the licence beside it.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
