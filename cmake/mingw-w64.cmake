# Cross-builds the Windows tool from Linux with mingw-w64
# (Debian: g++-mingw-w64-x86-64). The posix thread model keeps GoogleTest's
# needs simple; every program links statically all the same (CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without the compiler, CMake would stop in words of its own that name
# no package.
find_program(mingw_cxx ${CMAKE_CXX_COMPILER} NO_CACHE)
if(NOT mingw_cxx)
    message(FATAL_ERROR "No ${CMAKE_CXX_COMPILER}: apt-get install g++-mingw-w64-x86-64")
endif()
