# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE),
# with CPACK_GENERATOR naming the one it makes.

# The archives' member times and gzip headers, and the time stamp strip
# writes into a .exe, all come from SOURCE_DATE_EPOCH: cpack and the strip
# it runs read it from the environment. A packager's own value stands.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_RECSLICE_SOURCE_DATE_EPOCH})
endif()

# A .zip stores its members' times as local time: the same in every
# time zone only when that zone is UTC.
set(ENV{TZ} UTC)

if(CPACK_GENERATOR STREQUAL "DEB")
    # Without these cpack would make a .deb with no Depends, or fail in its
    # own words. A file that cannot be run is no program.
    cmake_policy(SET CMP0109 NEW)
    foreach(need IN ITEMS dpkg-shlibdeps:dpkg-dev file:file)
        string(REPLACE ":" ";" need "${need}")
        list(GET need 0 tool)
        list(GET need 1 package)
        find_program(found_${tool} ${tool} NO_CACHE)
        if(NOT found_${tool})
            message(FATAL_ERROR "No ${tool} for the .deb's Depends: apt-get install ${package}")
        endif()
    endforeach()
    # The .deb takes Debian's copyright file and changelog, not LICENSE.
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${CPACK_RECSLICE_BINARY_DIR};recslice;Unspecified;/"
        "${CPACK_RECSLICE_BINARY_DIR};recslice;deb;/")
endif()
