# cmake -DBINARY_DIR=... -DDESTDIR=... -DSOURCE_DIR=... [-DAPPSTREAMCLI=...] -P InstallTest.cmake
function(fail text)
    message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${DESTDIR}")
set(manifest "${DESTDIR}-manifest.txt")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${DESTDIR}"
            ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix /usr/local
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    fail("install failed: ${output}")
endif()
# The install's own manifest is kept for uninstalling this copy.
configure_file("${BINARY_DIR}/install_manifest.txt" "${manifest}" COPYONLY)

set(expected
    usr/local/bin/quaver
    usr/local/share/applications/quaver.desktop
    usr/local/share/doc/quaver/changelog.gz
    usr/local/share/doc/quaver/copyright
    usr/local/share/man/man1/quaver.1.gz
    usr/local/share/icons/hicolor/scalable/apps/quaver.svg
    usr/local/share/metainfo/org.fernhill.Quaver.metainfo.xml)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${DESTDIR}" "${DESTDIR}/*")
list(SORT installed)
list(SORT expected)
message(STATUS "Installed:")
foreach(file ${installed})
    message(STATUS "  ${file}")
endforeach()
if(NOT installed STREQUAL expected)
    fail("installed files differ from the expected ones: ${expected}")
endif()
file(SIZE "${DESTDIR}/usr/local/bin/quaver" size)
if(size LESS 100000)
    fail("the program is only ${size} bytes")
endif()

file(READ "${DESTDIR}/usr/local/share/applications/quaver.desktop" desktop)
foreach(line "Type=Application" "Exec=quaver" "Icon=quaver" "Categories=Network;FileTransfer;")
    string(FIND "${desktop}" "\n${line}\n" at)
    if(at LESS 0)
        fail("quaver.desktop lacks the line ${line}")
    endif()
endforeach()
file(READ "${DESTDIR}/usr/local/share/icons/hicolor/scalable/apps/quaver.svg" icon)
if(NOT icon MATCHES "<svg")
    fail("quaver.svg is no SVG picture")
endif()
set(metainfo "${DESTDIR}/usr/local/share/metainfo/org.fernhill.Quaver.metainfo.xml")
file(READ "${metainfo}" appstream)
if(appstream MATCHES "@PROJECT_VERSION@" OR NOT appstream MATCHES "quaver.desktop")
    fail("the AppStream metadata does not name its version and desktop entry")
endif()
if(APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} validate --no-net "${metainfo}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        fail("appstreamcli validate: ${output}")
    endif()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${DESTDIR}"
                        ${CMAKE_COMMAND} -DMANIFEST=${manifest}
                        -P "${SOURCE_DIR}/cmake/Uninstall.cmake"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB_RECURSE left LIST_DIRECTORIES false "${DESTDIR}/*")
if(NOT status EQUAL 0 OR left)
    fail("uninstall left ${left}: ${output}")
endif()
