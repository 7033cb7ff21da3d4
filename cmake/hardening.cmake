# Hardened ELF binaries, as distributions build them: stack protector,
# stack clash protection, fortified libc calls, PIE, full RELRO and
# immediate binding. The release, package and default presets switch it on.
#
# The flags are added as options of this directory and all below it (every
# target of the project), never written into CMAKE_CXX_FLAGS or
# CMAKE_EXE_LINKER_FLAGS, so that CXXFLAGS and LDFLAGS from the environment
# (as dpkg-buildflags sets them) still reach every compile and link.
option(RECSLICE_HARDEN "Build hardened ELF binaries (stack protector, fortify, PIE, RELRO, BIND_NOW)" OFF)

if(NOT RECSLICE_HARDEN)
    return()
endif()
# PE binaries get ASLR and DEP from the linker's defaults instead.
if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(STATUS "RECSLICE_HARDEN: nothing to add for this platform and compiler")
    return()
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection)

# A packager's flags may already choose a fortify level; a second definition
# would only warn about the redefinition, or lower theirs. glibc fortifies
# only optimised code and warns otherwise, hence the configurations.
set(flags "${CMAKE_CXX_FLAGS}")
foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(APPEND flags " ${CMAKE_CXX_FLAGS_${config}}")
endforeach()
if(NOT flags MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_link_options(LINKER:-z,relro,-z,now)
