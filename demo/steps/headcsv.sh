# HEADCSV: every game header as a CSV row, for spreadsheets and SQL engines.
step "HEADCSV sample: every game header as CSV (games.csv), its first lines"
"$BIN/HEADCSV" sample > games.csv
head -6 games.csv
printf '%s rows below the header row\n' "$(($(wc -l < games.csv) - 1))"
