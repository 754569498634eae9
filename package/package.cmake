# What goes into the installed tree besides the programs and their pages,
# and the Debian package of it all (cpack -G DEB).

# Documentation as Debian keeps it: README, the copyright in the
# machine-readable format, the changelog compressed, an example DEVICES.CFG.
set(KORVANT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/korvant)
# -n: no name or time in the header, so that a rebuild gives the same bytes.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/package/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/package/changelog VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/package/copyright
              ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${KORVANT_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/share/examples/DEVICES.CFG DESTINATION ${KORVANT_DOC_DIR}/examples)

# The changelog's newest entry names the version the package gets.
file(STRINGS ${CMAKE_SOURCE_DIR}/package/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^korvant \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "package/changelog begins with \"${changelog_top}\": give version ${PROJECT_VERSION} an entry")
endif()

set(CPACK_PACKAGE_NAME korvant)
set(CPACK_PACKAGE_VENDOR "KORVANT")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven VHF/UHF/SHF contest logger suite")
file(READ ${CMAKE_SOURCE_DIR}/package/description CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(korvant_default_maintainer "KORVANT developers <korvant-devel@example.org>")
set(KORVANT_PACKAGE_MAINTAINER ${korvant_default_maintainer} CACHE STRING
    "Maintainer field of the Debian package: Name <address>")
# Build trees configured before kept a default on localhost, which no mail
# reaches and Debian's checks refuse.
if(KORVANT_PACKAGE_MAINTAINER STREQUAL "KORVANT developers <korvant@localhost>")
  set(KORVANT_PACKAGE_MAINTAINER ${korvant_default_maintainer} CACHE STRING
      "Maintainer field of the Debian package: Name <address>" FORCE)
endif()
if(NOT KORVANT_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "KORVANT_PACKAGE_MAINTAINER is \"${KORVANT_PACKAGE_MAINTAINER}\": give it as Name <user@domain>")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORVANT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Hamlib and libmosquitto are loaded at run time, so shlibdeps does not see
# them: named here, at least the version of the headers the adapters were
# built with (the layout of the records they read comes from them).
set(loaded_depends "${KORVANT_HAMLIB_PACKAGE} (>= ${KORVANT_HAMLIB_VERSION}), ${KORVANT_MOSQUITTO_PACKAGE} (>= ${KORVANT_MOSQUITTO_VERSION})")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries the binaries are linked to
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${loaded_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6, ${loaded_depends}")
endif()
include(CPack)
