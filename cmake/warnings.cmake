# Our own targets build without a warning. Warnings are errors only where
# the developer presets set CMAKE_COMPILE_WARNING_AS_ERROR: a user's or a
# distribution's newer compiler may warn, and must still build a release.
function(recslice_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
    else()
        # Conversions that may change a value, names that hide others and
        # printf formats that are not literals are where slips hide.
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
            -Wconversion -Wsign-conversion -Wshadow -Wformat=2)
    endif()
endfunction()
