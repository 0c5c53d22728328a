# A plug-in's shared object that loads on stock distributions: the C++ runtime linked in, nothing
# exported but the entry points its export list names, and libjpeg linked in too (stock Ubuntu lacks
# libjpeg.so.62, and JUCE's image loaders need it although the plug-in draws no JPEG). Debian's
# libjpeg.a is not built to be position-independent: it links into a shared object only because the
# export list keeps its symbols local. Sanitizer builds keep the shared runtime that their own
# runtime expects, but export only the entry points too: a test host built with JUCE exports JUCE's
# inline functions and templates, and a plug-in exporting its own would have them bound to the host's
# copies (another JUCE's singletons and message queue).
function(parchwillow_link_portably target exports)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${exports}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${exports}")

    if(PARCHWILLOW_SANITIZE)
        return()
    endif()

    find_library(PARCHWILLOW_JPEG_STATIC NAMES libjpeg.a REQUIRED)
    target_link_libraries(${target} PRIVATE ${PARCHWILLOW_JPEG_STATIC})
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/plugin/OlderGlibc.cpp")
endfunction()
