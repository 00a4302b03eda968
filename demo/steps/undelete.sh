# UNDELETE: a TWINHUNT run with its report, taken back exactly.
cp SAMPLE.CBF UNDO.CBF
cp SAMPLE.CBI UNDO.CBI
step "TWINHUNT radical undo -v: mark the duplicates of a copy deleted, with the report"
"$BIN/TWINHUNT" radical undo -v 2> undelete-twinhunt.log
tail -2 undelete-twinhunt.log
step "UNDELETE -practice -report=TWINHUNT.OUT undo: the marks that run set (summary)"
"$BIN/UNDELETE" -practice -report=TWINHUNT.OUT undo 2>&1 | tr '\r' '\n' | sed -n '/^Done!/,$p'
step "UNDELETE -report=TWINHUNT.OUT undo: take them back"
"$BIN/UNDELETE" -report=TWINHUNT.OUT undo 2>&1 | tr '\r' '\n' | sed -n '/^Done!/,$p'
if cmp -s UNDO.CBF SAMPLE.CBF; then echo "UNDO.CBF is the sample again, byte for byte"; fi
