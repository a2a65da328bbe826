#!/usr/bin/env bash
# The Windows zip as a user gets it: packed afresh and unpacked outside the
# build tree, it holds exactly its files, the DLL exports the C interface,
# nothing needs a DLL beyond Windows' own, and under Wine the programs price
# as the native tariff-batch does and a C program links it three ways (the
# MinGW import library, Microsoft's, the static library) and through
# find_package.
# Usage: tests/packaging/windows_zip.sh BUILD_DIR TRIPLET NATIVE_TARIFF_BATCH VERSION_SCRIPT WINE
# (WINE: the build's emulator, a CMake list: "env;WINEDEBUG=-all;wine")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
triplet=$2 native=$3 map=$4
wine=${5//;/ }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/zip" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/zip/tariff-*-win*.zip)
echo "$(basename "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
top=$(basename "$zip" .zip)
root=$work/$top

got=$(cd "$root" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
want="LICENSE.txt README.txt bin/libtariff.dll bin/tariff-batch.exe bin/tariff.exe include/tariff.h java/tariff.jar \
lib/cmake/tariff/tariff-config-version.cmake lib/cmake/tariff/tariff-config.cmake \
lib/cmake/tariff/tariff-shared-targets-release.cmake lib/cmake/tariff/tariff-shared-targets.cmake \
lib/cmake/tariff/tariff-static-targets-release.cmake lib/cmake/tariff/tariff-static-targets.cmake \
lib/libtariff.a lib/libtariff.dll.a lib/pkgconfig/tariff.pc lib/tariff.def lib/tariff.lib "
[ "$got" = "$want" ] || { echo "the zip holds: $got"; echo "expected:      $want"; exit 1; }
echo "files: ok"

bash "$here/dll_exports.sh" "$triplet-objdump" "$root/bin/libtariff.dll" "$map"
for f in bin/tariff.exe bin/tariff-batch.exe bin/libtariff.dll; do
  dlls=$("$triplet-objdump" -p "$root/$f" | awk '/DLL Name:/ { print $3 }' | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ws2_32.dll | api-ms-win-*) ;;
      *) echo "$f needs $dll, which Windows does not have"; exit 1 ;;
    esac
  done
  echo "$f needs only: $dlls"
done

# The programs, from the unpacked folder.
cd "$work"
for job in '10 230:1372.00' '3 100:650.00' '710600213 342195348:109423861052735488.00' '10 -50:'; do
  got=$(printf '%s' "${job%%:*}" | $wine "$root/bin/tariff.exe")
  [ "$got" = "${job#*:}" ] || { echo "tariff.exe priced ${job%%:*} as '$got', not '${job#*:}'"; exit 1; }
done
rc=0
err=$(printf 'x' | $wine "$root/bin/tariff.exe" 2>&1 >/dev/null) || rc=$?
[ "$rc" = 1 ] && [[ $err == "tariff: expected two whole numbers on standard input"* ]] ||
  { echo "tariff.exe on bad input: exit $rc, '$err'"; exit 1; }
echo "tariff.exe: ok"
python3 - "$work/jobs.txt" <<'PY'
import random, sys
rng = random.Random(23)
with open(sys.argv[1], "w") as f:
    for i in range(300_000):
        w = (rng.getrandbits(31) >> rng.randrange(31)) * rng.choice((-1, 1))
        d = rng.randrange(-100, 2600) if i % 2 else rng.getrandbits(31) * rng.choice((-1, 1))
        f.write(f"{w} {d}\n")
PY
"$native" jobs.txt >native.txt
$wine "$root/bin/tariff-batch.exe" jobs.txt >windows.txt
cmp native.txt windows.txt || { echo "tariff-batch.exe and the native tariff-batch differ"; exit 1; }
echo "tariff-batch.exe: $(wc -l <jobs.txt) jobs, byte for byte the native output"

# The jar, on the host's JVM: the same jobs, the same texts.
cat >Texts.java <<'JAVA'
import java.nio.file.*;
import org.tariff.Tariff;
public class Texts {
    public static void main(String[] args) throws Exception {
        StringBuilder out = new StringBuilder();
        for (String line : Files.readAllLines(Path.of(args[0]))) {
            String[] job = line.trim().split(" +");
            out.append(Tariff.text(Integer.parseInt(job[0]), Integer.parseInt(job[1])).orElse("")).append('\n');
        }
        System.out.print(out);
    }
}
JAVA
java -cp "$root/java/tariff.jar" Texts.java jobs.txt >java.txt
cmp native.txt java.txt || { echo "the zip's jar and the native tariff-batch differ"; exit 1; }
echo "java/tariff.jar: the same jobs, byte for byte the native output"

# A C program against the unpacked include/ and lib/, the DLL beside it.
sed -n '/^  #include <stdio.h>/,/^  }/p' "$root/README.txt" | sed 's/^  //' >example.c
[ -s example.c ] || { echo "no C example in README.txt"; exit 1; }
cp "$root/bin/libtariff.dll" .
cc=$triplet-gcc-posix
$cc -std=c99 -Wall -Werror -o mingw.exe example.c -I "$root/include" -L "$root/lib" -ltariff
$cc -std=c99 -Wall -Werror -o msvc-lib.exe example.c -I "$root/include" "$root/lib/tariff.lib"
$cc -std=c99 -Wall -Werror -static -o static.exe example.c -DTARIFF_STATICLIB -I "$root/include" "$root/lib/libtariff.a"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(app C)\nfind_package(tariff 1 REQUIRED)\nadd_executable(app example.c)\ntarget_link_libraries(app PRIVATE tariff::tariff)\n' >CMakeLists.txt
cmake -S . -B app -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/toolchain-mingw.cmake" \
  -DTARIFF_CROSS_TRIPLET="$triplet" -Dtariff_DIR="$root/lib/cmake/tariff" >cmake.log 2>&1 &&
  cmake --build app >>cmake.log 2>&1 || { cat cmake.log; exit 1; }
cp app/app.exe find_package.exe
for exe in mingw msvc-lib static find_package; do
  got=$($wine "./$exe.exe" | tr -d "\r")  # text mode: printf writes \r\n
  [ "$got" = 1372.00 ] || { echo "the C program linked by $exe printed '$got'"; exit 1; }
  echo "C program, $exe: ok"
done
