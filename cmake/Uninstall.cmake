# [DESTDIR=...] cmake -DMANIFEST=<build>/install_manifest.txt -P Uninstall.cmake
# Removes every file the last install wrote. The manifest names them
# without DESTDIR: an install into DESTDIR is removed with the same DESTDIR.
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (run the install first)")
endif()
set(root "$ENV{DESTDIR}")
file(STRINGS "${MANIFEST}" files)
foreach(file ${files})
    set(path "${root}${file}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
        message(STATUS "Removing ${path}")
        file(REMOVE "${path}")
    endif()
endforeach()
