# REINDEX: a copy of the sample whose index is cut short, as a full disk
# or an interrupted copy leaves it, rebuilt from its games file.
cp SAMPLE.CBF CUT.CBF
head -c 10000 SAMPLE.CBI > CUT.CBI
step "TALLIER cut: every program passes over the games the cut index no longer names"
"$BIN/TALLIER" cut -limit=3 2>&1 | tr '\r' '\n' | grep 'skipped'
step "REINDEX -practice cut: what a rebuild would recover, writing nothing"
"$BIN/REINDEX" -practice cut
step "REINDEX cut: rebuild it into REINDEX.CBF/.CBI"
"$BIN/REINDEX" cut
if cmp -s REINDEX.CBF SAMPLE.CBF && cmp -s REINDEX.CBI SAMPLE.CBI; then
  echo "REINDEX.CBF/.CBI are the sample again, byte for byte"
fi
