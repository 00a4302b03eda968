#!/bin/sh
# make bench: measures every program on a database of a million games against
# the cost of reading the data once and of copying it. Usage: run.sh [BUILD]
# (the build folder, default build). The data is made once under bench/data
# (or $BENCH_DATA) and reused; the table goes to standard output and to
# bench/results.md. See bench/bench.py for the knobs.
set -e
BUILD=${1:-build}
HERE=$(cd "$(dirname "$0")" && pwd)
exec python3 "$HERE/bench.py" "$BUILD"
