#!/bin/sh
# Runs the suite on a sample database in a scratch folder: each program first
# in practice mode where it has one, then for real.
set -e
BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)
STEPS=$(cd "$(dirname "$0")/steps" && pwd)
DEMO="$BUILD/demo"
rm -rf "$DEMO"
mkdir -p "$DEMO"
cd "$DEMO"

step() { printf '\n===== %s\n' "$*"; }

step "makesample SAMPLE 5000: a sample database of 5000 games"
"$BIN/makesample" SAMPLE 5000

step "VERISEAL -practice sample: count the damaged headers"
"$BIN/VERISEAL" -practice sample
step "VERISEAL sample: repair them in place"
"$BIN/VERISEAL" sample
step "VERISEAL sample: a second run finds nothing"
"$BIN/VERISEAL" sample

for script in "$STEPS"/*.sh; do
  [ -f "$script" ] && . "$script"
done
printf '\nThe demo files are in %s\n' "$(pwd)"
