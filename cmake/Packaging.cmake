# The Debian package, made with `cpack -G DEB` in a build folder. It holds
# everything the build installs, of every component, under /usr; its
# dependencies are the ones dpkg-shlibdeps finds for the installed programs.
set(TALMIR_PACKAGE_MAINTAINER "Talmir developers <maintainers@talmir.org>" CACHE STRING
    "The package's Maintainer field: the project's role name and, in angle brackets, its address")

# What Debian asks of every package under /usr/share/doc/<package>: the
# licence in the machine-readable form, and the changelog, compressed with
# gzip -9n (no name, no time stamp, so that the package builds the same twice).
find_program(GZIP gzip REQUIRED)
set(TALMIR_DOC_BUILD ${PROJECT_BINARY_DIR}/package-doc)
configure_file(${PROJECT_SOURCE_DIR}/resources/package/copyright ${TALMIR_DOC_BUILD}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/package/changelog ${TALMIR_DOC_BUILD}/changelog @ONLY)
add_custom_command(OUTPUT ${TALMIR_DOC_BUILD}/changelog.gz
  COMMAND ${GZIP} -9nkf ${TALMIR_DOC_BUILD}/changelog
  DEPENDS ${TALMIR_DOC_BUILD}/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(talmir_package_doc ALL DEPENDS ${TALMIR_DOC_BUILD}/changelog.gz)
if(NOT WIN32)
  install(FILES ${TALMIR_DOC_BUILD}/copyright ${TALMIR_DOC_BUILD}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME talmir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Talmir developers")
set(CPACK_PACKAGE_CONTACT "${TALMIR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALMIR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Talmir turns a serial port into a pulse-pattern generator: it sends one"
  "8N1 frame, a series of up to 9999 frames or an unbroken stream of the"
  "eight data bits drawn in its window, at 115200 baud divided by a chosen"
  "divisor, and raises or drops DTR and RTS.")
if(WIN32)
  # The Windows zip (`cpack -G ZIP`): bin/talmir-cli.exe and, with the
  # window, bin/talmir.exe with what it needs to run from that folder; the
  # README and the licence beside bin/.
  if(TALMIR_BUILD_GUI)
    include(${PROJECT_SOURCE_DIR}/cmake/WindowsRuntime.cmake)
  endif()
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
# strip leaves the compiler's .comment and .note sections, which nothing at
# run time reads; they go as Debian's own packaging tools take them out.
find_program(OBJCOPY objcopy REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/cmake/strip_notes.cmake.in ${PROJECT_BINARY_DIR}/strip_notes.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/strip_notes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
