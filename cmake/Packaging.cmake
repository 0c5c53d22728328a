# The release packages, made by CPack from the Release build (tools/package.sh builds the bundle and
# runs CPack):
#   Parchwillow-<version>-linux-x86_64.tar.gz  the bundles to drop into ~/.vst3 and ~/.lv2, the README
#                                             and the licence;
#   parchwillow_<version>_amd64.deb           the bundles in /usr/lib/vst3 and /usr/lib/lv2, the
#                                             system-wide VST3 and LV2 folders.
# The two lay the same files out differently, so each is an install component of its own, and
# cmake/PackageGenerators.cmake picks the one each generator packs. Both strip the plug-in's symbols.

# Installing (and so packaging) takes the bundle as built; it does not build everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The bundle as JUCE builds it: Parchwillow.vst3/Contents/<arch>-linux/Parchwillow.so, and the
# manifest JUCE writes after the build in Contents/Resources.
get_target_property(binary_dir Parchwillow_VST3 LIBRARY_OUTPUT_DIRECTORY)
get_filename_component(arch_dir "${binary_dir}" NAME)
get_filename_component(contents_dir "${binary_dir}" DIRECTORY)
get_filename_component(bundle_dir "${contents_dir}" DIRECTORY)
get_filename_component(bundle_name "${bundle_dir}" NAME)

# The LV2 bundle: Parchwillow.lv2/libParchwillow.so and the Turtle files JUCE writes after the build.
get_target_property(lv2_dir Parchwillow_LV2 LIBRARY_OUTPUT_DIRECTORY)
get_filename_component(lv2_bundle_name "${lv2_dir}" NAME)

set(archive_vst3 "${bundle_name}")
set(archive_lv2 "${lv2_bundle_name}")
set(system_vst3 "lib/vst3/${bundle_name}")
set(system_lv2 "lib/lv2/${lv2_bundle_name}")

foreach(component IN ITEMS archive system)
    set(vst3 "${${component}_vst3}")
    set(lv2 "${${component}_lv2}")
    install(TARGETS Parchwillow_VST3 LIBRARY DESTINATION "${vst3}/Contents/${arch_dir}" COMPONENT ${component})
    install(FILES "${contents_dir}/Resources/moduleinfo.json" DESTINATION "${vst3}/Contents/Resources"
            COMPONENT ${component})
    install(TARGETS Parchwillow_LV2 LIBRARY DESTINATION "${lv2}" COMPONENT ${component})
    install(FILES "${lv2_dir}/manifest.ttl" "${lv2_dir}/dsp.ttl" "${lv2_dir}/ui.ttl" DESTINATION "${lv2}"
            COMPONENT ${component})
endforeach()

install(FILES README.md LICENSE DESTINATION . COMPONENT archive)

# A Debian package's documentation: the copyright file, and the changelog compressed as Debian
# policy asks (gzip -9n, so the package is the same bytes from one build to the next).
set(changelog_gz "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/packaging")
execute_process(COMMAND gzip -9nc "${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog"
                OUTPUT_FILE "${changelog_gz}" COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/debian/changelog)

# The licence's text as a copyright file holds it: each line indented by a space, empty lines as " .".
file(READ LICENSE agpl_text)
string(REGEX REPLACE "[\n ]+$" "" agpl_text "${agpl_text}")
string(REPLACE "\n" "\n " agpl_text " ${agpl_text}")
foreach(pass 1 2)   # twice, for empty lines that follow each other
    string(REPLACE "\n \n" "\n .\n" agpl_text "${agpl_text}")
endforeach()
configure_file(packaging/debian/copyright.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright" "${changelog_gz}"
        DESTINATION share/doc/parchwillow COMPONENT system)

set(CPACK_PACKAGE_NAME "Parchwillow")
set(CPACK_PACKAGE_VENDOR "Kelmiro")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notes pad for the DAW (VST3 and LV2 plug-in)")
set(CPACK_PACKAGE_DESCRIPTION "Parchwillow is a VST3 and LV2 effect whose window holds free text: notes\n\
about a track or a mix, saved inside the host project with the plug-in's state.\n\
Text colour, background colour and font height are host parameters. The audio\n\
passes through untouched.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/PackageGenerators.cmake")

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_NAME parchwillow)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelmiro <parchwillow@kelmiro.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelmiro.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
