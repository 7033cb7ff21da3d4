# RECSLICE_SOURCE_DATE_EPOCH: the one time that every date in the build and
# the packages takes (the manuals' dates, archive members, gzip headers, the
# .exe's time stamp), so that two builds of one commit come out byte for
# byte the same. From SOURCE_DATE_EPOCH in the environment, as distributions
# set it; else the last commit's time; else, outside a git checkout, the
# date of the newest release in CHANGELOG.md.
# RECSLICE_DATE is that day, YYYY-MM-DD in UTC.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

block(PROPAGATE RECSLICE_SOURCE_DATE_EPOCH RECSLICE_DATE)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(RECSLICE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
        set(origin "SOURCE_DATE_EPOCH")
    else()
        set(RECSLICE_SOURCE_DATE_EPOCH "")
        find_package(Git QUIET)
        if(GIT_FOUND)
            # Only this project's own checkout: a release tarball unpacked
            # inside another repository must not take that one's time.
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
            if(NOT failed AND top)
                file(REAL_PATH "${top}" top)
                file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
            endif()
            if(NOT failed AND top STREQUAL source)
                execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE RECSLICE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                set(origin "the last commit")
            endif()
        endif()
        if(RECSLICE_SOURCE_DATE_EPOCH STREQUAL "")
            recslice_latest_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md version RECSLICE_SOURCE_DATE_EPOCH)
            set(origin "CHANGELOG.md's release ${version}")
        endif()
    endif()
    if(NOT RECSLICE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${RECSLICE_SOURCE_DATE_EPOCH}', not a number of seconds")
    endif()
    recslice_format_epoch(${RECSLICE_SOURCE_DATE_EPOCH} "%Y-%m-%d" RECSLICE_DATE)
    # What the configure runs (groff for the Windows manuals) dates its
    # output by it too.
    set(ENV{SOURCE_DATE_EPOCH} ${RECSLICE_SOURCE_DATE_EPOCH})
    message(STATUS "Dates in the build: ${RECSLICE_DATE} (${RECSLICE_SOURCE_DATE_EPOCH}, from ${origin})")
endblock()
