# Packages from cpack: a .deb on Linux, and a .tar.gz from a build whose
# tools link statically, a .zip on Windows (the package, tarball and
# windows-package workflows).
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

# The .tar.gz is for any x86-64 Linux, whatever C library it has, if any:
# its tools need no shared library at all. A hardened build stays
# position-independent. The flag is given as a library, so that it comes
# after the -pie that CMake puts before them, which would undo it.
option(RECSLICE_STATIC "Link the tools statically, for the .tar.gz (the tarball preset)" OFF)
if(RECSLICE_STATIC AND NOT WIN32)
    foreach(tool recslice unfcheck)
        if(CMAKE_POSITION_INDEPENDENT_CODE)
            target_link_libraries(${tool} PRIVATE -static-pie)
        else()
            target_link_libraries(${tool} PRIVATE -static)
        endif()
    endforeach()
endif()

set(CPACK_PACKAGE_NAME recslice)
set(CPACK_PACKAGE_VENDOR recslice)
set(CPACK_PACKAGE_CONTACT "The recslice developers <recslice@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of the long description stay short, as Debian wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "recslice reads a flat binary file of fixed-length records, skips a"
    "header of a given size, and writes each record to a UNF file as its"
    "length in decimal, a comma, the raw bytes and CR LF, ending the file"
    "with one 0x1A byte. It reports its settings, turns a spinner while it"
    "copies and prints a one-line summary. Every failure is one message and"
    "exit status 1, and a failed run leaves only whole records behind."
    "."
    "unfcheck reads a UNF file back: it proves the file whole, or names the"
    "byte where it breaks, and writes the records' bytes out again.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY recslice)
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
elseif(RECSLICE_STATIC)
    set(CPACK_GENERATOR TGZ)
    # It runs on this processor's kind of machine only: the name says which.
    set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
else()
    # Debian links against its own C library.
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends: worked out from what the binaries link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# cpack reads cpack_generator.cmake for each package it makes, with these,
# and runs cpack_staged.cmake on the files it stages for each.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generator.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack_staged.cmake)
set(CPACK_RECSLICE_SOURCE_DATE_EPOCH ${RECSLICE_SOURCE_DATE_EPOCH})
set(CPACK_RECSLICE_BINARY_DIR ${PROJECT_BINARY_DIR})

if(NOT WIN32)
    # The .deb's own documents, as Debian wants them for a native package:
    # the licence in the machine-readable copyright format, and CHANGELOG.md
    # as a Debian changelog, compressed without a time stamp.
    set(debian_doc ${PROJECT_BINARY_DIR}/debian-doc)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
        message(FATAL_ERROR "LICENSE is not the MIT License this build turns into the .deb's copyright file")
    endif()
    set(copyright_holder "${CMAKE_MATCH_1}")
    # In the copyright format a licence's text is indented by a space, and
    # its empty lines are a lone dot.
    string(REGEX REPLACE "\n+$" "" license_text "${CMAKE_MATCH_2}")
    string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
    string(REPLACE "\n" "\n " license_text " ${license_text}")
    file(WRITE ${debian_doc}/copyright
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: recslice\n"
        "\n"
        "Files: *\n"
        "Copyright: ${copyright_holder}\n"
        "License: Expat\n"
        "\n"
        "License: Expat\n"
        "${license_text}\n")
    recslice_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${debian_doc}/changelog
        ${CPACK_PACKAGE_NAME} "${CPACK_PACKAGE_CONTACT}")
    recslice_gzip(${debian_doc}/changelog)
    install(FILES ${debian_doc}/copyright ${debian_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

    recslice_latest_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md latest latest_epoch)
    if(NOT latest VERSION_EQUAL PROJECT_VERSION)
        message(WARNING "CHANGELOG.md's newest release is ${latest}, the project's version ${PROJECT_VERSION}")
    endif()
endif()

include(CPack)
