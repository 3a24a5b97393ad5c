# Cross build for 32-bit ARM Linux with hardware floating point (Debian
# armhf); tests run under qemu-user.
set(TAVSAT_TRIPLET arm-linux-gnueabihf)
set(TAVSAT_DEB_ARCH armhf)
set(TAVSAT_QEMU arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
# GCC notes where the passing of some arguments changed in GCC 7.1; every
# part of a build here comes from one compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
