# The program's rooms. Each is a folder and a static library of its own
# (quaver_<folder>, a slash read as an underscore) that may include its own
# headers and those of the rooms it sees, and nothing else: its include path
# is a folder of links to exactly those folders, so an include along an edge
# the graph below does not draw does not compile. The folders' own
# CMakeLists.txt add their sources.
#
# Two kinds of room. An engine room (settings, server, ..., the services/<feature>
# rooms, one service each, and core, the client composing them) works
# without windows: of the kits it sees only those below, never the interface
# kit, the tracker kit or a renderer. A window room (windows/<feature>, and
# app, which composes the program) sees every kit. windows/common holds the
# widgets that more than one feature's windows show; a feature's windows may
# see it, but never another feature's windows.
set(QUAVER_LAYERS kits settings server sharing search transfer people
    services/session services/search services/share services/people services/uploads
    services/downloads core
    windows/common windows/settings windows/search windows/transfer windows/people app)
set(QUAVER_ENGINE_KITS support kernel app storage net)
set(QUAVER_WINDOW_ROOMS windows/common windows/settings windows/search windows/transfer
    windows/people app)

# The rooms each room sees directly; it sees what they see as well.
set(QUAVER_SEES_settings kits)
set(QUAVER_SEES_server settings)
set(QUAVER_SEES_sharing server)
set(QUAVER_SEES_search settings)
set(QUAVER_SEES_transfer server)
set(QUAVER_SEES_people search server)
set(QUAVER_SEES_services/session server)
set(QUAVER_SEES_services/search services/session search)
set(QUAVER_SEES_services/share services/session sharing transfer)
set(QUAVER_SEES_services/people services/session people)
set(QUAVER_SEES_services/uploads services/share)
set(QUAVER_SEES_services/downloads services/uploads search)
set(QUAVER_SEES_core services/downloads services/people services/search)
set(QUAVER_SEES_windows/common kits search)
set(QUAVER_SEES_windows/settings kits settings)
set(QUAVER_SEES_windows/search windows/common search)
set(QUAVER_SEES_windows/transfer kits transfer)
set(QUAVER_SEES_windows/people windows/common people)
set(QUAVER_SEES_app core windows/settings windows/search windows/transfer windows/people)

# Engine sources that still reach into a feature's windows, each with the
# window room it may see until it no longer does. Whoever links their library
# links that room's library too; the library takes on none of its include path.
set(QUAVER_WINDOW_BORROWERS)

# _quaver_room_check(ROOM): fails the configuration when the graph gives ROOM
# an edge that breaks the rules above.
function(_quaver_room_check room)
    if(NOT room IN_LIST QUAVER_LAYERS)
        message(FATAL_ERROR "Room ${room} is not in QUAVER_LAYERS")
    endif()
    foreach(seen ${QUAVER_SEES_${room}})
        if(NOT seen IN_LIST QUAVER_LAYERS)
            message(FATAL_ERROR "Room ${room} sees ${seen}, which is no room")
        endif()
        if(NOT room IN_LIST QUAVER_WINDOW_ROOMS AND seen IN_LIST QUAVER_WINDOW_ROOMS)
            message(FATAL_ERROR "Engine room ${room} may not see the window room ${seen}")
        endif()
        if(room MATCHES "^windows/" AND seen MATCHES "^windows/"
           AND NOT seen STREQUAL "windows/common")
            message(FATAL_ERROR "Window room ${room} may not see another feature's windows (${seen})")
        endif()
    endforeach()
endfunction()

# _quaver_room_closure(ROOM OUT): ROOM and every room it sees, directly or not.
function(_quaver_room_closure room out)
    set(result ${room})
    set(todo ${QUAVER_SEES_${room}})
    while(todo)
        list(POP_FRONT todo next)
        if(NOT next IN_LIST result)
            list(APPEND result ${next})
            list(APPEND todo ${QUAVER_SEES_${next}})
        endif()
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# _quaver_room_view(SOURCE VIEW ROOM): VIEW becomes the include folder of
# ROOM: a link to each room it sees, and to the kits its kind may use.
function(_quaver_room_view source view room)
    file(REMOVE_RECURSE ${view})
    file(MAKE_DIRECTORY ${view})
    _quaver_room_closure(${room} seen)
    foreach(other ${seen})
        if(other STREQUAL "kits" OR NOT EXISTS ${source}/${other}/CMakeLists.txt)
            continue()
        endif()
        get_filename_component(parent ${view}/${other} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${source}/${other} ${view}/${other} SYMBOLIC)
    endforeach()
    if(room STREQUAL "kits" OR room IN_LIST QUAVER_WINDOW_ROOMS)
        file(CREATE_LINK ${source}/kits ${view}/kits SYMBOLIC)
    elseif("kits" IN_LIST seen)
        file(MAKE_DIRECTORY ${view}/kits)
        foreach(kit ${QUAVER_ENGINE_KITS})
            if(EXISTS ${source}/kits/${kit})
                file(CREATE_LINK ${source}/kits/${kit} ${view}/kits/${kit} SYMBOLIC)
            endif()
        endforeach()
    endif()
endfunction()

# quaver_layers(SOURCE BINARY VERSION): the libraries, their include views
# under BINARY/layers, and BINARY/generated/QuaverVersion.h for VERSION
# ("major.minor").
function(quaver_layers source binary version)
    foreach(room ${QUAVER_LAYERS})
        _quaver_room_check(${room})
    endforeach()
    foreach(room ${QUAVER_LAYERS})
        if(NOT EXISTS ${source}/${room}/CMakeLists.txt)
            continue()
        endif()
        string(REPLACE "/" "_" target quaver_${room})
        set(view ${binary}/layers/${room})
        _quaver_room_view(${source} ${view} ${room})
        add_library(${target} STATIC)
        if(room STREQUAL "kits")
            # The kits' whole folder goes to whoever links them directly (the
            # renderers, the kits' tests); a room reaches the kits through
            # its own view only.
            target_include_directories(${target} PUBLIC ${view})
            target_link_libraries(${target} PUBLIC Threads::Threads)
            continue()
        endif()
        target_include_directories(${target} PUBLIC ${view})
        foreach(seen ${QUAVER_SEES_${room}})
            string(REPLACE "/" "_" seen_target quaver_${seen})
            if(seen STREQUAL "kits")
                # Linked for whoever links this room, without the kits' own
                # include path: the room's view says which kits it sees.
                target_link_libraries(${target} INTERFACE $<LINK_ONLY:quaver_kits>)
            elseif(TARGET ${seen_target})
                target_link_libraries(${target} PUBLIC ${seen_target})
            endif()
        endforeach()
    endforeach()

    foreach(borrower ${QUAVER_WINDOW_BORROWERS})
        string(REPLACE "=" ";" parts ${borrower})
        list(GET parts 0 file)
        list(GET parts 1 room)
        get_filename_component(owner ${file} DIRECTORY)
        string(REPLACE "/" "_" owner_target quaver_${owner})
        string(REPLACE "/" "_" room_target quaver_${room})
        if(NOT EXISTS ${source}/${file} OR NOT TARGET ${room_target})
            continue()
        endif()
        set_property(SOURCE ${source}/${file} APPEND PROPERTY INCLUDE_DIRECTORIES
                     ${binary}/layers/${room})
        target_link_libraries(${owner_target} INTERFACE $<LINK_ONLY:${room_target}>)
    endforeach()

    # The version, for the program's texts: the login names this version, a
    # new user's first login the next minor one.
    string(REPLACE "." ";" parts ${version})
    list(GET parts 0 QUAVER_MAJOR)
    list(GET parts 1 QUAVER_MINOR)
    math(EXPR QUAVER_NEXT_MINOR "${QUAVER_MINOR} + 1")
    set(QUAVER_VERSION_TEXT ${version})
    file(CONFIGURE OUTPUT ${binary}/generated/QuaverVersion.h CONTENT [[
#pragma once

// Generated by CMake from the project's version.
#define QUAVER_VERSION "@QUAVER_VERSION_TEXT@"
// The version a new user's first login names.
#define QUAVER_NEXT_VERSION "@QUAVER_MAJOR@.@QUAVER_NEXT_MINOR@"
]] @ONLY)
    if(TARGET quaver_services_session)
        target_include_directories(quaver_services_session PUBLIC ${binary}/generated)
    endif()
endfunction()
