# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE),
# with CPACK_GENERATOR naming the one it makes.

if(CPACK_GENERATOR STREQUAL "DEB")
    # The .deb takes Debian's copyright file and changelog, not LICENSE.
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${CPACK_RECSLICE_BINARY_DIR};recslice;Unspecified;/"
        "${CPACK_RECSLICE_BINARY_DIR};recslice;deb;/")
endif()
