# WebAssembly (wasm32) with clang and Debian's wasi-libc and libc++ headers
# (wasi-libc, libc++-14-dev-wasm32, libclang-rt-14-dev-wasm32, lld). The
# module imports nothing: the core needs only memcpy and friends from the
# C library, so it runs in any browser and in Node as it is.
set(CMAKE_SYSTEM_NAME Generic) # CMake knows no WASI platform; nothing here needs one
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /)
# Bulk memory (every browser since 2021, Node 12): a copy is one
# memory.copy instruction, not a call into the C library's byte loop.
set(CMAKE_CXX_FLAGS_INIT
  "-isystem /usr/include/wasm32-wasi/c++/v1 -isystem /usr/include/wasm32-wasi -fno-exceptions -fno-rtti -mbulk-memory")
set(CMAKE_C_FLAGS_INIT "-isystem /usr/include/wasm32-wasi -mbulk-memory")
execute_process(COMMAND clang++ -print-resource-dir OUTPUT_VARIABLE clang_resource OUTPUT_STRIP_TRAILING_WHITESPACE)
# A module, not a program: no entry point, no start files; the linker is lld.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-fuse-ld=lld -nostartfiles -Wl,--no-entry -L/usr/lib/wasm32-wasi ${clang_resource}/lib/wasi/libclang_rt.builtins-wasm32.a")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
