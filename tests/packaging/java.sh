#!/usr/bin/env bash
# The Debian package libtariff-java of a build with the jar: packed afresh
# into a scratch folder, then it holds the jar, its versioned link, the POM
# in the maven-repo tree under the release and "debian", with every link
# resolving; it is for every architecture; the jar names its module; and a
# program compiles and runs against the jar by each of its paths.
# Usage: tests/packaging/java.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" -D CPACK_COMPONENTS_ALL=java >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
version=$(sed -n 's/^#define TARIFF_VERSION_STRING "\(.*\)"$/\1/p' "$here/../../lib/include/tariff.h")
deb=$work/debs/libtariff-java_${version}_all.deb
[ -f "$deb" ] || { echo "no libtariff-java_${version}_all.deb:"; ls "$work/debs"; exit 1; }
contents=$(dpkg-deb -c "$deb")
repo=/usr/share/maven-repo/org/tariff/tariff
for f in /usr/share/java/tariff.jar "/usr/share/java/tariff-$version.jar" "$repo/$version/tariff-$version.pom" \
  "$repo/$version/tariff-$version.jar" "$repo/debian/tariff-debian.pom" "$repo/debian/tariff-debian.jar" \
  /usr/share/doc/libtariff-java/copyright; do
  grep -qE " \.${f//./\\.}( -> .*)?\$" <<<"$contents" || { echo "missing from $(basename "$deb"): $f"; echo "$contents"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Architecture)" = all ] || { echo "libtariff-java is not for every architecture"; exit 1; }
root=$work/root
dpkg-deb -x "$deb" "$root"
for link in "/usr/share/java/tariff-$version.jar" "$repo/$version/tariff-$version.jar" "$repo/debian/tariff-debian.jar"; do
  [ -L "$root$link" ] && [ -f "$root$link" ] || { echo "$link is no link to the jar"; exit 1; }
done
grep -q "<version>debian</version>" "$root$repo/debian/tariff-debian.pom" || { echo "the debian POM is not version debian"; exit 1; }
grep -q "<version>$version</version>" "$root$repo/$version/tariff-$version.pom" || { echo "the POM is not version $version"; exit 1; }
(cd "$work" && unzip -p "$root/usr/share/java/tariff.jar" META-INF/MANIFEST.MF | tr -d '\r' | grep -qx 'Automatic-Module-Name: org.tariff') ||
  { echo "the jar names no module"; exit 1; }
# Nothing but the library's own classes, and no native code.
classes=$(unzip -Z1 "$root/usr/share/java/tariff.jar" | grep -v '^META-INF/' | sort | tr '\n' ' ')
[ "$classes" = "org/tariff/Core.class org/tariff/Facts.class org/tariff/Format.class org/tariff/Tariff.class org/tariff/Ties.class " ] ||
  { echo "the jar holds: $classes"; exit 1; }
mkdir "$work/app"
cat >"$work/app/App.java" <<'JAVA'
public class App {
    public static void main(String[] args) {
        System.out.println(org.tariff.Tariff.text(8197, 306, org.tariff.Ties.named(args[0])).orElseThrow());
    }
}
JAVA
for jar in /usr/share/java/tariff.jar "$repo/debian/tariff-debian.jar"; do
  rm -f "$work/app/App.class"
  javac -d "$work/app" -cp "$root$jar" "$work/app/App.java"
  [ "$(java -cp "$root$jar:$work/app" App away)" = 1431629.13 ] || { echo "a program against $jar priced wrongly"; exit 1; }
  # As a module on the module path, by its automatic name.
  [ "$(java -p "$root$jar" --add-modules org.tariff -cp "$work/app" App even)" = 1431629.12 ] ||
    { echo "the jar does not load as module org.tariff"; exit 1; }
done

# A Maven build resolves org.tariff:tariff:debian offline, as Debian's
# Maven builds do from /usr/share/maven-repo: the system's repository (its
# plugins) with the package's tree added to it.
if command -v mvn >/dev/null && [ -d /usr/share/maven-repo/org/apache/maven/plugins/maven-compiler-plugin ]; then
  local_repo=$work/maven-repo
  mkdir -p "$local_repo/org"
  for d in /usr/share/maven-repo/*; do [ "$(basename "$d")" = org ] || ln -s "$d" "$local_repo/"; done
  for d in /usr/share/maven-repo/org/*; do ln -s "$d" "$local_repo/org/"; done
  ln -sfn "$root/usr/share/maven-repo/org/tariff" "$local_repo/org/tariff"
  mkdir -p "$work/mvn/src/main/java/app"
  cat >"$work/mvn/pom.xml" <<'POM'
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>app</groupId><artifactId>app</artifactId><version>1</version>
  <properties><maven.compiler.release>17</maven.compiler.release></properties>
  <dependencies>
    <dependency><groupId>org.tariff</groupId><artifactId>tariff</artifactId><version>debian</version></dependency>
  </dependencies>
</project>
POM
  sed 's/^public class App/package app;\npublic class App/' "$work/app/App.java" >"$work/mvn/src/main/java/app/App.java"
  (cd "$work/mvn" && mvn -o -q -Dmaven.repo.local="$local_repo" compile) >"$work/mvn.log" 2>&1 ||
    { cat "$work/mvn.log"; echo "Maven could not build against org.tariff:tariff:debian offline"; exit 1; }
  [ "$(java -cp "$work/mvn/target/classes:$root/usr/share/java/tariff.jar" app.App away)" = 1431629.13 ] ||
    { echo "the Maven-built program priced wrongly"; exit 1; }
  echo "Maven, offline: org.tariff:tariff:debian resolved, the program built and run"
else
  echo "Maven offline: not tried (apt-get install maven libmaven-compiler-plugin-java libmaven-resources-plugin-java)"
fi
echo "libtariff-java: ok"
