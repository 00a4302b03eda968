#!/bin/sh
# Runs every fuzz target for FUZZ_TIME seconds (default 60) and prints, per
# target, the executions and the coverage reached.
#
#   sh fuzz/run.sh [BUILD]        (make fuzz builds BUILD=build-fuzz first)
#   FUZZ_TARGETS="codecs database" limits the run to those targets.
#
# Each target starts from the seeds in fuzz/seeds/<target> (sample databases
# are made on the spot) and keeps what it learns in BUILD/fuzz-corpus/<target>.
# A crash, hang, sanitizer report or failed check leaves its input in
# BUILD/fuzz-findings/ and makes the run fail; run the target on that file
# to see the report (its output is silenced during the run).
set -u
BUILD=$(cd "${1:-build-fuzz}" && pwd)
TIME=${FUZZ_TIME:-60}
TARGETS=${FUZZ_TARGETS:-"database programs codecs tidyname_rules tidyname_ini substitutions
  preferred_names twinhunt_cfg grader_dat mender_dat headcsv_row arguments reindex"}
SEEDS=$(cd "$(dirname "$0")/seeds" && pwd)
CORPUS=$BUILD/fuzz-corpus
FINDINGS=$BUILD/fuzz-findings
mkdir -p "$CORPUS" "$FINDINGS"

byte() { printf "\\$(printf %03o "$1")"; }

# A database as one input: the index length (two bytes, low first), the index
# file, the games file.
pack() {
  size=$(wc -c < "$1")
  byte $((size % 256)); byte $((size / 256))
  cat "$1" "$2"
}

# Sample databases for the database and programs targets (the programs target
# reads a first byte that picks the program: one seed per program), and
# arguments separated by zero bytes.
make_seeds() {
  tmp=$(mktemp -d)
  (cd "$tmp" && for n in 1 3 12 120; do "$BUILD/bin/makesample" "S$n" "$n" > /dev/null; done)
  mkdir -p "$CORPUS/database" "$CORPUS/programs" "$CORPUS/codecs" "$CORPUS/arguments"
  for n in 1 3 12 120; do pack "$tmp/S$n.CBI" "$tmp/S$n.CBF" > "$CORPUS/database/sample-$n"; done
  mkdir -p "$CORPUS/reindex"
  for n in 1 3 12 120; do cp "$CORPUS/database/sample-$n" "$CORPUS/reindex/sample-$n"; done
  p=0
  while [ $p -lt 22 ]; do
    { byte $p; cat "$CORPUS/database/sample-3"; } > "$CORPUS/programs/sample-$p"
    { byte $p; cat "$CORPUS/database/sample-120"; } > "$CORPUS/programs/sample-120-$p"
    p=$((p + 1))
  done
  # A header, then texts and a move block with nested variations and comments.
  { head -c 4 /dev/zero; byte 11; byte 6; head -c 8 /dev/zero; printf 'White-Black Event'; byte 10; byte 255; byte 20; byte 255;
    byte 30; byte 128; byte 200; byte 128; byte 40; byte 133; } > "$CORPUS/codecs/variations"
  { printf -- '-name=Tull'; byte 0; printf -- '-eco=c30-C34'; byte 0; printf -- '-delete';
    byte 0; printf 'games.cbf'; } > "$CORPUS/arguments/pickgame"
  { printf 'YwBsE'; byte 0; printf -- '-variations'; byte 0; printf 'radical'; } \
    > "$CORPUS/arguments/keys"
  rm -rf "$tmp"
}
make_seeds

failed=""
summary=""
for t in $TARGETS; do
  log=$FINDINGS/$t.log
  mkdir -p "$CORPUS/$t"
  seeds=""
  [ -d "$SEEDS/$t" ] && seeds=$SEEDS/$t
  # Databases of more than 100 games, with their progress lines, need room.
  case $t in
    database | programs | reindex) maxlen=32768 ;;
    *) maxlen=4096 ;;
  esac
  echo "fuzzing $t for $TIME s"
  "$BUILD/fuzz/fuzz_$t" -max_total_time="$TIME" -max_len=$maxlen -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$FINDINGS/$t-" "$CORPUS/$t" $seeds > "$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | sed 's/ft: //')
  result=ok
  if [ $status -ne 0 ]; then
    result="FAILED (see $log)"
    failed="$failed $t"
  fi
  summary="$summary$(printf '%-16s %12s %8s %8s  %s' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result")
"
done

printf '\n%-16s %12s %8s %8s\n' target executions edges features
printf '%s' "$summary"
if [ -n "$failed" ]; then
  echo "findings in $FINDINGS:$failed"
  exit 1
fi
