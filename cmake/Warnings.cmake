# Our own code builds without warnings at JUCE's recommended warning level; CI keeps it so by making
# them errors. Only the sources of this project are made strict: JUCE's module sources and the VST3
# SDK's, compiled into some of our targets, keep their warnings as warnings.
option(PARCHWILLOW_WARNINGS_AS_ERRORS "Make warnings in our own sources errors" OFF)

function(parchwillow_warnings_are_errors target)
    if(NOT PARCHWILLOW_WARNINGS_AS_ERRORS)
        return()
    endif()

    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
            continue()   # generator expressions name JUCE's own sources
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${sourceDir}" NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE ours)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
        if(ours AND NOT generated)
            set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
        endif()
    endforeach()
endfunction()
