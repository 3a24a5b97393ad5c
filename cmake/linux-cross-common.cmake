# What the Linux cross toolchain files share, for the GNU triplet TAVSAT_TRIPLET,
# the Debian architecture TAVSAT_DEB_ARCH and the qemu-user name TAVSAT_QEMU
# that each sets. Debian's cross compiler links; the programs run on Debian's
# own libc6:<arch> and libraries of that architecture (installed beside the
# host's by .ci/install-deps), under qemu-user with no folder of the cross
# compiler's runtime given to it, so that one runtime serves each program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TAVSAT_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TAVSAT_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TAVSAT_TRIPLET})
find_program(TAVSAT_QEMU_PROGRAM qemu-${TAVSAT_QEMU}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVSAT_QEMU_PROGRAM})
# The package is of the target's architecture, not of the machine that packs it.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TAVSAT_DEB_ARCH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TAVSAT_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

