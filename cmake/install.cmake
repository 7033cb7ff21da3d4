# Where the tools and their manuals go. POSIX: bin/, a compressed man page
# in share/man/man1, and the README and LICENSE in share/doc/recslice, the
# sample to try in its examples/. Windows: the .exe, the README, the
# LICENSE, the manual as plain text and the guide for Windows users side
# by side, as a .zip user expects them, and the sample in examples/.
#
# Install components: the default one holds what every install gets;
# "license" the LICENSE file, which the .deb leaves out for its copyright
# file; "deb" the .deb's own copyright and changelog (see packaging.cmake),
# installed only when asked for by name.
include(GNUInstallDirs)
if(WIN32)
    set(RECSLICE_BIN_DIR .)
    set(RECSLICE_DOC_DIR .)
else()
    set(RECSLICE_BIN_DIR ${CMAKE_INSTALL_BINDIR})
    set(RECSLICE_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
    # gzip -n: no name and no time in the header, so the same file gives
    # the same bytes.
    find_program(GZIP gzip REQUIRED)
endif()
install(FILES README.md DESTINATION ${RECSLICE_DOC_DIR})
install(FILES examples/sample.bin examples/sample.unf DESTINATION ${RECSLICE_DOC_DIR}/examples)
if(WIN32)
    # As text with Windows' line ends, which every editor there shows.
    configure_file(doc/WINDOWS.md WINDOWS.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/WINDOWS.txt DESTINATION .)
endif()
install(FILES LICENSE DESTINATION ${RECSLICE_DOC_DIR} COMPONENT license)
find_program(GROFF groff)

# recslice_gzip(FILE): writes FILE.gz, compressed as Debian wants it.
function(recslice_gzip file)
    execute_process(COMMAND ${GZIP} -9n -c ${file} OUTPUT_FILE ${file}.gz RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${file}")
    endif()
endfunction()

# recslice_install(NAME): installs the tool NAME with its manual,
# doc/NAME.1.in, which gets the project's version and the build's date.
function(recslice_install name)
    install(TARGETS ${name} RUNTIME DESTINATION ${RECSLICE_BIN_DIR})
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
    configure_file(doc/${name}.1.in ${page} @ONLY)
    if(NOT WIN32)
        # A stripped install (cpack, cmake --install --strip) also drops the
        # compiler's version notes, which nothing at run time reads.
        if(IS_ABSOLUTE ${RECSLICE_BIN_DIR})
            set(installed "\$ENV{DESTDIR}${RECSLICE_BIN_DIR}/${name}")
        else()
            set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RECSLICE_BIN_DIR}/${name}")
        endif()
        install(CODE "
            if(CMAKE_INSTALL_DO_STRIP)
                execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"${installed}\"
                    COMMAND_ERROR_IS_FATAL ANY)
            endif()")
        recslice_gzip(${page})
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        return()
    endif()
    if(NOT GROFF)
        message(WARNING "groff is missing: the Windows install has no ${name}.txt manual")
        return()
    endif()
    execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${page}
        OUTPUT_VARIABLE text RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "groff could not render ${page}")
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.txt "${text}")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.txt DESTINATION .)
endfunction()
