# cmake -DSOURCE_DIR=<a src folder> -P check_layers.cmake
# Fails, naming each file and line, when a file of sim/ includes anything but the standard library, GLM,
# oneTBB and sim/ itself (and the compiler's intrinsics), or when a file of engine/ includes game/ or app/,
# or when a folder of game/ below the diorama and the scene (the tools, the look, the moss, the camera, the
# interface, the shared state) includes one of those two.
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(violations "")

function(check_folder folder rule)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.hpp" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.inl"
         "${SOURCE_DIR}/${folder}/*.h")
    foreach(file ${files})
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        foreach(line ${lines})
            if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)")
                continue()
            endif()
            set(quote "${CMAKE_MATCH_1}")
            set(header "${CMAKE_MATCH_2}")
            set(bad FALSE)
            if(rule STREQUAL "sim")
                if(quote STREQUAL "\"")
                    if(NOT header MATCHES "^sim/" AND NOT header MATCHES "^[^/]+\\.inl$")
                        set(bad TRUE)
                    endif()
                elseif(NOT header MATCHES "^(glm|tbb|oneapi/tbb)/" AND NOT header MATCHES "^[a-z_0-9]+$"
                       AND NOT header MATCHES "^([a-z0-9]*intrin|arm_neon)\\.h$")
                    # Standard headers have no folder and no extension (<vector>, <cstdint>); the
                    # compiler's own vector intrinsics (<immintrin.h>) belong to the toolchain.
                    set(bad TRUE)
                endif()
            elseif(rule STREQUAL "engine")
                if(header MATCHES "^(game|app)/")
                    set(bad TRUE)
                endif()
            elseif(rule STREQUAL "game_below")
                if(header MATCHES "^(game/diorama|game/scene|app)/")
                    set(bad TRUE)
                endif()
            endif()
            if(bad)
                list(APPEND violations "${shown}: ${line}")
            endif()
        endforeach()
    endforeach()
    set(violations "${violations}" PARENT_SCOPE)
endfunction()

check_folder(sim sim)
check_folder(engine engine)
foreach(folder interaction look moss camera ui state)
    check_folder(game/${folder} game_below)
endforeach()

if(violations)
    list(JOIN violations "\n  " shown)
    message(FATAL_ERROR "includes that cross a layer:\n  ${shown}")
endif()
message(STATUS "layers hold")
