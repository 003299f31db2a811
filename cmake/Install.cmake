# Installs Quaver like a desktop application: the program, its desktop
# entry, its icon and its AppStream metadata, under CMAKE_INSTALL_PREFIX
# (/usr/local unless given). Adds an uninstall target that removes what the
# last install wrote, and CPack settings for a .deb (the package target).
include(GNUInstallDirs)

if(TARGET quaver)
    install(TARGETS quaver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quaver.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quaver.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${CMAKE_SOURCE_DIR}/packaging/org.fernhill.Quaver.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/org.fernhill.Quaver.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/org.fernhill.Quaver.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The licence, the change log and the manual page, as a Debian system
# keeps them: the last two compressed, without a time stamp in the header.
find_program(QUAVER_GZIP gzip REQUIRED)
set(QUAVER_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
foreach(doc changelog quaver.1)
    add_custom_command(OUTPUT ${QUAVER_PACKAGING_OUT}/${doc}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QUAVER_PACKAGING_OUT}
        COMMAND ${QUAVER_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/${doc} > ${QUAVER_PACKAGING_OUT}/${doc}.gz
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${doc}
        VERBATIM)
endforeach()
add_custom_target(quaver_docs ALL
    DEPENDS ${QUAVER_PACKAGING_OUT}/changelog.gz ${QUAVER_PACKAGING_OUT}/quaver.1.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${QUAVER_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quaver)
install(FILES ${QUAVER_PACKAGING_OUT}/quaver.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The files of the last install are listed in install_manifest.txt; the
# script takes DESTDIR from the environment, as the install does.
if(NOT TARGET uninstall)
    add_custom_target(uninstall
        COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
                -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
        COMMENT "Removing the files of the last install")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quaver)
set(CPACK_PACKAGE_VENDOR "Fernhill")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Napster-protocol client: search for MP3 files and fetch them")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quaver connects to a Napster-protocol index server, announces the MP3 files\n"
    "of a shared folder with their MD5 fingerprints, searches the index by artist\n"
    "and title, downloads files straight from other users and serves yours to\n"
    "them. It keeps a list of servers, shows in a status bar whether it is online\n"
    "and reconnects by itself after a dropped connection.")
# The program ships without its debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Quaver maintainers <maintainers@quaver.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The Qt libraries the program links are found by dpkg-shlibdeps.
find_program(QUAVER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUAVER_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6, libqt6gui6, libqt6core6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
