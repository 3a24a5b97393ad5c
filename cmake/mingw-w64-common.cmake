# What the mingw-w64 toolchain files share, for the target TAVSAT_MINGW that
# each sets: the posix thread model (so that the C++ threads and mutexes of the
# standard library are there), and finding only the target's libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TAVSAT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVSAT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVSAT_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAVSAT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
