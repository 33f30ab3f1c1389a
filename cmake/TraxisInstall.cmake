# SPDX-License-Identifier: GPL-3.0-or-later
# Where an installed TRAXIS puts its files (below the install prefix), the desktop integration
# (desktop entry, icons, AppStream metadata, man pages), `uninstall`, and the Debian package.
#
#   traxis_install_drivers()   installs every shared library of the calling folder as a driver
#                              build; driver/ defers it to the end of its CMakeLists.txt.

# Installed binaries link only the distribution's libraries (the driver builds are loaded by
# their full path), so they carry no library search path of their own.
set(CMAKE_SKIP_INSTALL_RPATH ON)

# The driver builds live in a private folder; the program finds them relative to itself. On a
# multiarch system that folder is below the architecture's library folder, where the loader's
# cache is not concerned with it (so installing the package runs no ldconfig).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(traxis_default_driverdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}/traxis")
else()
  set(traxis_default_driverdir "lib/traxis")
endif()
set(TRAXIS_DRIVER_INSTALL_DIR "${traxis_default_driverdir}" CACHE STRING
    "Folder of the driver builds, relative to the install prefix")
file(RELATIVE_PATH TRAXIS_DRIVER_RELDIR /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${TRAXIS_DRIVER_INSTALL_DIR})

function(traxis_install_drivers)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      install(TARGETS ${target} LIBRARY DESTINATION ${TRAXIS_DRIVER_INSTALL_DIR})
    endif()
  endforeach()
endfunction()

set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${desktop_dir}/traxis.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/org.traxis.Traxis.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop_dir}/traxis.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${desktop_dir}/icons/traxis-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME traxis.png)
endforeach()

# The man pages come from the manual's source; they are installed compressed, as the
# distribution keeps them.
set(man_pages "")
foreach(page traxis.1 traxis-probe.1)
  set(source ${PROJECT_SOURCE_DIR}/doc/man/${page})
  set(packed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${source} > ${packed}
    DEPENDS ${source} VERBATIM)
  list(APPEND man_pages ${packed})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})

# The package's licence statement (machine-readable) and its changelog, where the
# distribution keeps them. The changelog's latest entry must be for this version.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/traxis)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^traxis \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${changelog_head}\": its latest entry "
                      "must be for version ${PROJECT_VERSION}")
endif()
set(packed_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${packed_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${packed_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(packed_changelog ALL DEPENDS ${packed_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${packed_changelog} DESTINATION ${doc_dir})

# Removes what the last install put down (DESTDIR included), as listed in its manifest.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/TraxisUninstall.cmake
  VERBATIM)

# `cpack -G DEB` in the build folder (`make deb`): the same tree below /usr, with the
# package's dependencies read from the libraries the binaries link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME traxis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(TRAXIS_PACKAGE_MAINTAINER "TRAXIS developers <developers@traxis.org>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT "${TRAXIS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-channel storage scope and spectrum analyser")
# Lines of at most 80 columns, as the package tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "TRAXIS turns a PC and a small acquisition adapter on a parallel port into a
"
    "two-channel digital storage scope with a spectrum analyser. A simulated
"
    "adapter build shows test waves without any hardware, the sound-input build
"
    "uses the sound card, and the instrument build the USB and network
"
    "oscilloscopes libsigrok supports.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not seen by the library scan: the toolkit's display plugins and the
# fonts the views draw with; libsigrok for the instrument build (named, as the program loads
# that build only when asked), and the firmware its small USB scopes load at start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, libsigrok4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sigrok-firmware-fx2lafw")
include(CPack)
