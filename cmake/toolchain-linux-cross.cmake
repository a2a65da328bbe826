# Linux on another processor, with Debian's cross compiler for the triplet
# TARIFF_CROSS_TRIPLET (aarch64-linux-gnu, s390x-linux-gnu,
# arm-linux-gnueabihf), statically linked so that qemu-user runs the
# programs and tests without a target sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARIFF_CROSS_TRIPLET)
string(REGEX MATCH "^[^-]+" processor "${TARIFF_CROSS_TRIPLET}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${TARIFF_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARIFF_CROSS_TRIPLET}-g++)
include(${CMAKE_CURRENT_LIST_DIR}/CrossSysroot.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${processor}) # qemu-aarch64, qemu-s390x, qemu-arm
