# Our own targets build without a warning. Warnings are errors only where
# the developer presets set CMAKE_COMPILE_WARNING_AS_ERROR: a user's or a
# distribution's newer compiler may warn, and must still build a release.
function(recslice_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    endif()
endfunction()
