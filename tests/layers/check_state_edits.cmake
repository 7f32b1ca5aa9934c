# cmake -DSOURCE_DIR=<a source folder> -P check_state_edits.cmake
# Fails, naming each file and line, when code outside game/state/state_edit.cpp writes the state
# generation or the redraw marks: every edit of the live graph or grid goes through `StateEdit`, so a
# running tick always drops a stale write-back and an edit always shows. Declarations are not writes.
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

cmake_policy(SET CMP0007 NEW)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(fields "(state_generation|pending_redraw)")
set(violations "")
file(GLOB_RECURSE files "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.inl" "${SOURCE_DIR}/*.h")
foreach(file ${files})
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    if(shown MATCHES "(^|/)game/state/state_edit\\.cpp$")
        continue()
    endif()
    file(STRINGS "${file}" lines REGEX "${fields}")
    foreach(line ${lines})
        string(REGEX REPLACE "//.*$" "" code "${line}")
        # A member declared with its first value: `uint64_t state_generation = 0;`.
        if(code MATCHES "^[ \t]*(std::atomic<)?[A-Za-z_0-9:]+>?[ \t]+${fields}[ \t]*(=|{)[^=]")
            continue()
        endif()
        if(code MATCHES "${fields}[ \t]*([-+*/|&^]?=[^=]|\\+\\+|--)" OR code MATCHES "(\\+\\+|--)[ \t]*[A-Za-z_0-9.>()*-]*${fields}"
           OR code MATCHES "(exchange|swap)[ \t]*\\([^)]*${fields}")
            string(STRIP "${line}" stripped)
            string(REPLACE ";" "" stripped "${stripped}")  # a list element may hold none
            list(APPEND violations "${shown}: ${stripped}")
        endif()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " shown)
    message(FATAL_ERROR "state written outside StateEdit:\n  ${shown}")
endif()
message(STATUS "every edit goes through StateEdit")
