# Builds a tiny tree of the program's rooms with the project's own layer
# module and reports whether one include compiles where the module says.
#   -DQUAVER_SOURCE_DIR  the project (for cmake/QuaverLayers.cmake)
#   -DWORK               a scratch folder, emptied first
#   -DROOM -DINCLUDE     the room whose source includes "INCLUDE"
#   -DEXPECT             compiles | fails | refused (the configuration stops)
#   -DEDGE               optional "room=seen": an edge added to the graph
#   -DMESSAGE            for refused: a text the configuration's error holds
#   -DGENERATOR -DCXX    the generator and compiler of the calling build
cmake_minimum_required(VERSION 3.20)
include(${QUAVER_SOURCE_DIR}/cmake/QuaverLayers.cmake)

set(src ${WORK}/src)
file(REMOVE_RECURSE ${WORK})

# Every room and every kit holds a header; every room a source of its own.
foreach(room ${QUAVER_LAYERS})
    string(REPLACE "/" "_" target quaver_${room})
    file(WRITE ${src}/${room}/Probe.h "#pragma once\n")
    file(WRITE ${src}/${room}/Stub.cpp "int ${target}_stub() { return 0; }\n")
    file(WRITE ${src}/${room}/CMakeLists.txt
         "target_sources(${target} PRIVATE \${CMAKE_CURRENT_SOURCE_DIR}/Stub.cpp)\n")
endforeach()
foreach(kit ${QUAVER_ENGINE_KITS} interface tracker render)
    file(WRITE ${src}/kits/${kit}/Probe.h "#pragma once\n")
endforeach()
string(REPLACE "/" "_" target quaver_${ROOM})
file(WRITE ${src}/${ROOM}/Include.cpp "#include \"${INCLUDE}\"\nint probe() { return 0; }\n")
file(APPEND ${src}/${ROOM}/CMakeLists.txt
     "target_sources(${target} PRIVATE \${CMAKE_CURRENT_SOURCE_DIR}/Include.cpp)\n")

set(edge "")
if(EDGE)
    string(REPLACE "=" ";" parts ${EDGE})
    list(GET parts 0 from)
    list(GET parts 1 to)
    set(edge "list(APPEND QUAVER_SEES_${from} ${to})")
endif()
file(WRITE ${src}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.20)
project(Rooms LANGUAGES CXX)
find_package(Threads REQUIRED)
include(${QUAVER_SOURCE_DIR}/cmake/QuaverLayers.cmake)
${edge}
quaver_layers(\${CMAKE_SOURCE_DIR} \${CMAKE_BINARY_DIR} 1.0)
foreach(room \${QUAVER_LAYERS})
    add_subdirectory(\${room})
endforeach()
")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${WORK}/build -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${CXX}
                RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "refused")
    if(configured EQUAL 0)
        message(FATAL_ERROR "The graph took the edge ${EDGE}")
    endif()
    string(FIND "${err}" "${MESSAGE}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The configuration failed, but not for the edge ${EDGE}:\n${err}")
    endif()
    return()
endif()
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "The tiny tree did not configure:\n${out}\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target ${target}
                RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "compiles" AND NOT built EQUAL 0)
    message(FATAL_ERROR "${ROOM} may include ${INCLUDE}, but it did not build:\n${out}\n${err}")
endif()
if(EXPECT STREQUAL "fails")
    if(built EQUAL 0)
        message(FATAL_ERROR "${ROOM} included ${INCLUDE}, which its view should not hold")
    endif()
    string(FIND "${out}${err}" "${INCLUDE}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${ROOM} failed to build, but not for want of ${INCLUDE}:\n${out}\n${err}")
    endif()
endif()
file(REMOVE_RECURSE ${WORK})
