# Read by CPack once per generator: which install component it packs, and the package's file name.
if(CPACK_GENERATOR STREQUAL "TGZ")
    # One folder, named as the archive, holding the bundle, the README and the licence.
    set(CPACK_COMPONENTS_ALL archive)
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-linux-x86_64")
    set(CPACK_ARCHIVE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL system)
endif()
