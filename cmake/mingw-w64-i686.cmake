# Cross build for 32-bit Windows with mingw-w64 (the posix thread model, so
# that the C++ threads and mutexes of the standard library are there).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TAVSAT_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVSAT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVSAT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVSAT_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAVSAT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests of the cross build run under 32-bit Wine, in the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine/run.sh --32)
