# cmake -DBINARY_DIR=... -DWORK_DIR=... -DLINTIAN=... -P PackageTest.cmake
function(fail text)
    message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND cpack -G DEB --config "${BINARY_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
                WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    fail("cpack failed: ${output}")
endif()
file(GLOB debs "${WORK_DIR}/*.deb")
list(LENGTH debs found)
if(NOT found EQUAL 1)
    fail("cpack made ${found} packages: ${debs}")
endif()

execute_process(COMMAND dpkg-deb -x ${debs} "${WORK_DIR}/root" RESULT_VARIABLE status)
execute_process(COMMAND file -b "${WORK_DIR}/root/usr/bin/quaver" OUTPUT_VARIABLE kind)
if(NOT status EQUAL 0 OR NOT kind MATCHES "ELF" OR NOT kind MATCHES ", stripped")
    fail("the packaged program is not a stripped binary: ${kind}")
endif()

# Errors fail lintian; its warnings are shown.
execute_process(COMMAND ${LINTIAN} --allow-root ${debs}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "lintian: ${output}")
if(NOT status EQUAL 0)
    fail("lintian finds errors: ${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
