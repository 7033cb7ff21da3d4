# CHANGELOG.md, read by the build: its releases are headed
#   ## VERSION (YYYY-MM-DD)
# and hold a list of "- " items, continued on lines indented by two spaces.
# Other lines are prose for readers of the Markdown and are not taken.

set(RECSLICE_RELEASE_HEADING "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")

# recslice_epoch_of_date(YEAR MONTH DAY OUT): the Unix time of that day's
# midnight UTC (days from the civil date, valid from the year 0 on).
function(recslice_epoch_of_date year month day out)
    # Leading zeros would make math(EXPR) read octal.
    foreach(part year month day)
        string(REGEX REPLACE "^0+([0-9])" "\\1" ${part} "${${part}}")
    endforeach()
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
        math(EXPR shifted_month "${month} + 9")
    else()
        math(EXPR shifted_month "${month} - 3")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR year_of_era "${year} - ${era} * 400")
    math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
    math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
    set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# recslice_format_epoch(EPOCH FORMAT OUT): string(TIMESTAMP) of that time,
# in UTC; string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH.
function(recslice_format_epoch epoch format out)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(saved "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP text "${format}" UTC)
    if(DEFINED saved)
        set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    else()
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# recslice_release_times(CHANGELOG OUT): the Unix time of each release,
# newest first: midnight UTC of its date, and a minute later for each
# older release of the same date, so that each release is later than the
# one before it, as a Debian changelog must have it.
function(recslice_release_times changelog out)
    file(STRINGS ${changelog} headings REGEX "${RECSLICE_RELEASE_HEADING}")
    set(days "")
    foreach(heading IN LISTS headings)
        string(REGEX MATCH "${RECSLICE_RELEASE_HEADING}" matched "${heading}")
        recslice_epoch_of_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} day)
        list(APPEND days ${day})
    endforeach()
    set(times "")
    set(older ${days})
    foreach(day IN LISTS days)
        list(REMOVE_AT older 0)
        set(time ${day})
        foreach(other IN LISTS older)
            if(other EQUAL day)
                math(EXPR time "${time} + 60")
            endif()
        endforeach()
        list(APPEND times ${time})
    endforeach()
    set(${out} ${times} PARENT_SCOPE)
endfunction()

# recslice_latest_release(CHANGELOG VERSION_OUT EPOCH_OUT): the newest
# release's version and its time (recslice_release_times).
function(recslice_latest_release changelog version_out epoch_out)
    file(STRINGS ${changelog} heading REGEX "${RECSLICE_RELEASE_HEADING}" LIMIT_COUNT 1)
    if(NOT heading MATCHES "${RECSLICE_RELEASE_HEADING}")
        message(FATAL_ERROR "${changelog} has no release heading such as: ## 1.0.0 (2026-12-11)")
    endif()
    set(${version_out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    recslice_release_times(${changelog} times)
    list(GET times 0 epoch)
    set(${epoch_out} ${epoch} PARENT_SCOPE)
endfunction()

# recslice_debian_changelog(CHANGELOG OUTPUT PACKAGE MAINTAINER): writes
# CHANGELOG as the changelog of a native Debian package, every release an
# entry whose trailer carries MAINTAINER and the release's date.
function(recslice_debian_changelog changelog output package maintainer)
    file(READ ${changelog} rest)
    string(REPLACE "\r" "" rest "${rest}")
    recslice_release_times(${changelog} times)
    set(text "")
    set(trailer "")
    # Line by line without making a list of them, which would split a line
    # at a semicolon.
    while(NOT rest STREQUAL "")
        string(FIND "${rest}" "\n" end)
        if(end EQUAL -1)
            set(line "${rest}")
            set(rest "")
        else()
            string(SUBSTRING "${rest}" 0 ${end} line)
            math(EXPR end "${end} + 1")
            string(SUBSTRING "${rest}" ${end} -1 rest)
        endif()
        if(line MATCHES "${RECSLICE_RELEASE_HEADING}")
            string(APPEND text "${trailer}${package} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
            list(POP_FRONT times epoch)
            recslice_format_epoch(${epoch} "%a, %d %b %Y %H:%M:%S +0000" date)
            set(trailer "\n -- ${maintainer}  ${date}\n\n")
        elseif(trailer STREQUAL "")
            # Prose before the first release.
        elseif(line MATCHES "^- (.*)")
            string(APPEND text "  * ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^  (.*)")
            string(APPEND text "    ${CMAKE_MATCH_1}\n")
        endif()
    endwhile()
    string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
    file(WRITE ${output} "${text}${trailer}")
endfunction()
