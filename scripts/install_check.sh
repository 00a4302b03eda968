#!/bin/sh
# Installs the suite into a temporary prefix and checks the installation as a
# user would use it: the installed programs on a sample written by the
# installed sample maker, with the installed tidyname.ini and example side
# files, and a small program built against the installed gamebase library,
# once through find_package and once through pkg-config. Run from the top of
# the source tree after a build.
set -eu
BUILD=${1:-build}
top=$(pwd)
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

make install BUILD="$BUILD" PREFIX="$prefix" > "$work/install.log" 2>&1 || {
  cat "$work/install.log"
  exit 1
}
fail() {
  echo "install check: $*" >&2
  exit 1
}
for page in "$top"/man/*.1; do
  [ -f "$prefix/share/man/man1/$(basename "$page")" ] || fail "$(basename "$page") not installed"
done
[ -f "$prefix/share/man/man5/gamebase-files.5" ] || fail "gamebase-files.5 not installed"
[ -f "$prefix/bin/tidyname.ini" ] || fail "tidyname.ini not installed beside TIDYNAME"
[ -x "$prefix/bin/makesample" ] || fail "makesample not installed"
examples="$prefix/share/doc/gamebase_suite/examples"
for file in namesub.dat placesub.dat players.dat TWINHUNT.CFG grader.dat mender.dat; do
  [ -f "$examples/$file" ] || fail "example $file not installed"
done

# An installed program on a sample from the installed sample maker, with the
# installed tidyname.ini.
cd "$work"
"$prefix/bin/makesample" SAMPLE 1000 > /dev/null 2>&1 || fail "makesample failed"
"$prefix/bin/tidyname" sample -practice > /dev/null 2> tidyname.log || fail "tidyname failed"
grep -q "Name fields changed" tidyname.log || fail "tidyname: $(cat tidyname.log)"
[ -s NAMES.TXT ] || fail "the installed tidyname.ini changed no name"
cp "$examples/mender.dat" .
"$prefix/bin/MENDER" -practice sample > /dev/null 2> mender.log || fail "MENDER failed"
"$prefix/bin/oddsgap" sample 2> /dev/null | "$prefix/bin/gapchart" > chart.svg 2> /dev/null ||
  fail "oddsgap | gapchart failed"
grep -q "<circle class=\"game\"" chart.svg || fail "the chart has no point"
[ -x "$prefix/bin/ALIASES" ] && [ -L "$prefix/bin/aliases" ] || fail "ALIASES not installed"
"$prefix/bin/makesample" -variants NAMES 2000 > /dev/null 2>&1 || fail "makesample -variants failed"
"$prefix/bin/aliases" names > /dev/null 2> aliases.log || fail "aliases: $(cat aliases.log)"
[ -s NAMESUB.NEW ] || fail "aliases found no spelling to change"

# A ten-line program against the installed library.
mkdir consumer
cat > consumer/count.cpp <<'END'
#include <cstdio>
#include "game_database.h"
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gamebase::GameDatabase db;
  if (!db.open(argv[1], gamebase::Access::Read, gamebase::Visits::InOrder)) return 1;
  std::printf("%u games\n", unsigned(db.gameCount()));
  return 0;
}
END
cat > consumer/CMakeLists.txt <<'END'
cmake_minimum_required(VERSION 3.20)
project(count LANGUAGES CXX)
find_package(gamebase REQUIRED)
add_executable(count count.cpp)
target_link_libraries(count PRIVATE gamebase::gamebase)
END
cmake -S consumer -B consumer/build -DCMAKE_PREFIX_PATH="$prefix" > cmake.log 2>&1 &&
  cmake --build consumer/build > build.log 2>&1 || {
  cat cmake.log build.log 2>/dev/null
  fail "building against find_package(gamebase) failed"
}
[ "$(consumer/build/count sample)" = "1000 games" ] || fail "find_package build: wrong count"

pc_dir=$(dirname "$(find "$prefix" -name gamebase.pc | head -1)")
# shellcheck disable=SC2046
${CXX:-c++} -o count-pc consumer/count.cpp \
  $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs gamebase) ||
  fail "building with pkg-config failed"
[ "$(./count-pc sample)" = "1000 games" ] || fail "pkg-config build: wrong count"
echo "install check passed"
