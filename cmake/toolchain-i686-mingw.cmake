# Cross build for 32-bit Windows with the mingw-w64 posix-thread compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TOVIN_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${TOVIN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVIN_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOVIN_TRIPLE}-windres)
set(CMAKE_AR           ${TOVIN_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB       ${TOVIN_TRIPLE}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVIN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests and benchmarks run through Wine on Linux.
if(CMAKE_HOST_UNIX)
  find_program(TOVIN_WINE wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVIN_WINE})
endif()
