# The two kinds of executable that the tests, the benchmarks and the fuzzer are made of.

# An executable that runs the plug-in's own classes in-process: it links the plug-in's shared code,
# which already holds the compiled JUCE modules, and takes only their headers and the plug-in's settings.
function(parchwillow_add_in_process_executable target)
    add_executable(${target} ${ARGN})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/plugin")
    parchwillow_use_juce_headers(${target} PRIVATE ${PARCHWILLOW_JUCE_MODULES})
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Parchwillow,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Parchwillow parchwillow_test_support)
    parchwillow_warnings_are_errors(${target})
endfunction()

# An executable that loads the built bundles as a host does, through JUCE's VST3 and LV2 hosting
# (PARCHWILLOW_VST3_BUNDLE and PARCHWILLOW_LV2_BUNDLE name them).
function(parchwillow_add_hosting_executable target)
    get_target_property(vst3_bundle Parchwillow_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    get_target_property(lv2_bundle Parchwillow_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
    add_executable(${target} ${ARGN})
    target_compile_definitions(${target} PRIVATE
        PARCHWILLOW_VST3_BUNDLE="${vst3_bundle}"
        PARCHWILLOW_LV2_BUNDLE="${lv2_bundle}")
    target_link_libraries(${target} PRIVATE parchwillow_host parchwillow_test_support)
    add_dependencies(${target} Parchwillow_VST3 Parchwillow_LV2)
    parchwillow_warnings_are_errors(${target})
endfunction()
