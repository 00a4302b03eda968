# TWINHUNT: games stored twice in a copy of the sample are found and the
# weaker copy marked deleted. The weights favour rated games a little more
# than the defaults do.
cp SAMPLE.CBF TWINS.CBF
cp SAMPLE.CBI TWINS.CBI
cat > TWINHUNT.CFG <<'END'
VariationBonus=3
CommentsBonus=1
PlayersBonus=1
SourceBonus=1
YearBonus=8
EloBonus=6
ResultBonus=8
ECOBonus=1
END

step "TWINHUNT liberal twins -p: list what a liberal comparison would delete (summary, first pairs of TWINHUNT.OUT)"
"$BIN/TWINHUNT" liberal twins -p 2> twinhunt-practice.log
tr '\r' '\n' < twinhunt-practice.log | sed -n '/We are Done/,$p'
head -5 TWINHUNT.OUT
step "TWINHUNT radical twins: mark the duplicates deleted in place (summary)"
"$BIN/TWINHUNT" radical twins 2> twinhunt.log
tr '\r' '\n' < twinhunt.log | sed -n '/We are Done/,$p'
step "TWINHUNT radical twins: a second run finds nothing left to delete"
"$BIN/TWINHUNT" radical twins 2> twinhunt-again.log || true
tail -1 twinhunt-again.log
