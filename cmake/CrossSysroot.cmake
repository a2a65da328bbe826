# For the cross toolchain files: Debian's cross toolchain for
# TARIFF_CROSS_TRIPLET keeps its libraries and headers under /usr/TRIPLET;
# programs come from the host. Everything is linked statically, so that
# the emulator (qemu-user, Wine) needs no target system.
set(CMAKE_FIND_ROOT_PATH /usr/${TARIFF_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
