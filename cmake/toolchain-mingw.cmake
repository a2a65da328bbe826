# Windows with Debian's mingw-w64 (posix threads) for the triplet
# TARIFF_CROSS_TRIPLET: i686-w64-mingw32 (32-bit x86) or x86_64-w64-mingw32.
# The programs are statically linked, so that they need no DLL beyond
# Windows' own. Tests run under Wine: its 32-bit side for 32-bit programs;
# for 64-bit ones Debian's wine64 loader (not on PATH) in a prefix of the
# build's own, as the default prefix may be a 32-bit one.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARIFF_CROSS_TRIPLET)
set(CMAKE_SYSTEM_NAME Windows)
if(TARIFF_CROSS_TRIPLET MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  find_program(TARIFF_WINE64 wine64 PATHS /usr/lib/wine)
  set(wine WINEPREFIX=${CMAKE_BINARY_DIR}/wine64-prefix ${TARIFF_WINE64})
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(wine wine)
endif()
set(CMAKE_C_COMPILER ${TARIFF_CROSS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARIFF_CROSS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARIFF_CROSS_TRIPLET}-windres)
include(${CMAKE_CURRENT_LIST_DIR}/CrossSysroot.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${wine})
