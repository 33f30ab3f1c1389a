# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DROOT=... -DWITH_PROGRAM=ON|OFF [-DDESKTOP_FILE_VALIDATE=...]
#       [-DAPPSTREAMCLI=...] -DUNINSTALL_SCRIPT=... -P check_install.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} failed (${status}):\n${out}${err}")
  endif()
endfunction()

# The install writes its manifest into the build folder: keep a user's own one.
set(manifest ${BUILD_DIR}/install_manifest.txt)
set(saved ${ROOT}.saved-manifest)
file(REMOVE_RECURSE ${ROOT} ${saved})
if(EXISTS ${manifest})
  file(RENAME ${manifest} ${saved})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
set(test_manifest ${ROOT}.manifest)
if(EXISTS ${manifest})
  file(RENAME ${manifest} ${test_manifest})
endif()
if(EXISTS ${saved})
  file(RENAME ${saved} ${manifest})
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()

set(usr ${ROOT}/usr)
set(expected bin/traxis-probe ${DRIVER_DIR}/libtraxisdrv.so ${DRIVER_DIR}/libtraxisdrv-sim.so
    share/doc/traxis/copyright share/doc/traxis/changelog.gz
    share/applications/traxis.desktop share/metainfo/org.traxis.Traxis.metainfo.xml
    share/icons/hicolor/scalable/apps/traxis.svg)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/traxis.png)
endforeach()
if(WITH_PROGRAM)
  list(APPEND expected bin/traxis)
endif()
foreach(page traxis.1 traxis-probe.1)
  list(APPEND expected share/man/man1/${page}.gz)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${usr}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Started from the installed tree, with nothing of the build folder beside them.
run(${usr}/bin/traxis-probe --driver sim --sweeps 1 --length 500)
if(WITH_PROGRAM)
  run(${usr}/bin/traxis --headless --driver sim --sweeps 1 --measure)
endif()
if(DESKTOP_FILE_VALIDATE)
  run(${DESKTOP_FILE_VALIDATE} ${usr}/share/applications/traxis.desktop)
endif()
if(APPSTREAMCLI)
  run(${APPSTREAMCLI} validate --no-net ${usr}/share/metainfo/org.traxis.Traxis.metainfo.xml)
endif()

# Uninstalling leaves no file behind.
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT}
                        ${CMAKE_COMMAND} -DMANIFEST=${test_manifest} -P ${UNINSTALL_SCRIPT}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "uninstall failed")
endif()
file(GLOB_RECURSE left ${ROOT}/*)
if(left)
  message(FATAL_ERROR "left after uninstall: ${left}")
endif()
file(REMOVE_RECURSE ${ROOT})
