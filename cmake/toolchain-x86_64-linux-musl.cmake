# x86-64 Linux with Debian's musl (musl-dev), statically linked: the
# one-shot tariff starts without glibc's start-up (its CPUID probing traps to
# the hypervisor on virtual machines). Clang compiles for the musl target
# with only musl's, clang's own and libc++'s headers (Debian's libc++-dev);
# the program uses those C++ headers for constexpr and inline code alone, so
# it links with the C library and nothing of a C++ run-time.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-musl)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-musl)

set(musl_include /usr/include/x86_64-linux-musl)
set(musl_lib /usr/lib/x86_64-linux-musl)
execute_process(COMMAND clang++ -print-resource-dir OUTPUT_VARIABLE clang_resource OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(llvm_prefix "${clang_resource}/../../.." ABSOLUTE)  # /usr/lib/llvm-14
set(libcxx_include ${llvm_prefix}/include/c++/v1)
foreach(required ${musl_include}/stdio.h ${musl_lib}/libc.a ${libcxx_include}/optional)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: install musl-dev and libc++-dev")
  endif()
endforeach()

set(CMAKE_C_FLAGS_INIT "-nostdinc -isystem ${clang_resource}/include -isystem ${musl_include}")
set(CMAKE_CXX_FLAGS_INIT
  "-nostdinc -nostdinc++ -isystem ${libcxx_include} -isystem ${clang_resource}/include -isystem ${musl_include} -fno-exceptions -fno-rtti")
# The compile-only flags above reach the link too, where they mean nothing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -nostdlib++ -B${musl_lib} -L${musl_lib} -Wno-unused-command-line-argument")
set(CMAKE_FIND_ROOT_PATH ${musl_lib})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
