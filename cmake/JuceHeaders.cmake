# JUCE modules are INTERFACE libraries that carry their sources: every target linking one compiles the
# module again. A target that links a static library already holding the compiled modules only needs
# their headers; this hands it the modules' include paths and definitions without their sources.
function(parchwillow_use_juce_headers target scope)
    foreach(module IN LISTS ARGN)
        target_include_directories(${target} SYSTEM ${scope}
            $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} ${scope}
            $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

set(PARCHWILLOW_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_processors)
