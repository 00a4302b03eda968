# ODDSGAP: White's results per rating difference beside the Elo prediction.
step "ODDSGAP sample: White's score per rating difference (rows -20 to +20 of oddsgap.txt)"
"$BIN/ODDSGAP" sample > oddsgap.txt
head -2 oddsgap.txt
grep -E '^ *-?(20|15|10|5|0),' oddsgap.txt

# GAPCHART: the same table as a chart.
step "GAPCHART oddsgap.txt oddsgap.svg: the table as a chart (open oddsgap.svg in a browser)"
"$BIN/GAPCHART" oddsgap.txt oddsgap.svg
