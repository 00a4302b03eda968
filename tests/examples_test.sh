#!/bin/sh
# Runs the programs on a sample database with the example side files and the
# example tidyname.ini that an installation carries, and fails when a program
# refuses one of them or reports a line of it as wrong.
set -eu
bin=$1
doc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bin/makesample" SAMPLE 500 >/dev/null 2>&1
cp "$doc"/examples/* .
mkdir tidy
cp "$bin/TIDYNAME" tidy/
# Every switch on, the substitution lists and preferred names included.
sed 's/=0$/=1/' "$doc/tidyname.ini" > tidy/tidyname.ini

fail() {
  echo "$*"
  exit 1
}
check() {
  # check LOG PATTERN...: none of the patterns may occur in LOG.
  log=$1
  shift
  for pattern in "$@"; do
    if grep -q "$pattern" "$log"; then
      cat "$log"
      fail "'$pattern' in $log"
    fi
  done
}

./tidy/TIDYNAME sample -practice > tidy.out 2> tidy.err || fail "TIDYNAME failed"
check tidy.err "Error line" "Circular" "Cannot open"
grep -q "^6 preferred names loaded$" tidy.out || fail "players.dat: $(cat tidy.out)"
[ "$(wc -l < subcount.txt)" -eq 8 ] || fail "subcount.txt: $(cat subcount.txt)"

cp SAMPLE.CBF TWINS.CBF
cp SAMPLE.CBI TWINS.CBI
"$bin/TWINHUNT" radical twins -p > /dev/null 2> twinhunt.err || true
check twinhunt.err "Cannot open TWINHUNT.CFG"
grep -q "^EloBonus=4$" twinhunt.err || fail "TWINHUNT.CFG not read"

"$bin/GRADER" -practice sample > /dev/null 2> grader.err || fail "GRADER failed"
grep -q "^60 ratings loaded for 3 players$" grader.err || fail "grader.dat: $(head -8 grader.err)"

"$bin/MENDER" -practice sample > /dev/null 2> mender.err || fail "MENDER failed"
check mender.err "Cannot load" "First line"
exit 0
