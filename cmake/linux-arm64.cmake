# Cross build for 64-bit ARM Linux (Debian arm64); tests run under qemu-user.
set(TAVSAT_TRIPLET aarch64-linux-gnu)
set(TAVSAT_DEB_ARCH arm64)
set(TAVSAT_QEMU aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
