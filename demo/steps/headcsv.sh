# HEADCSV: every game header as a CSV row, for spreadsheets and SQL engines.
step "HEADCSV sample: every game header as CSV (games.csv), its first lines"
"$BIN/HEADCSV" sample > games.csv
head -6 games.csv
printf '%s rows below the header row\n' "$(($(wc -l < games.csv) - 1))"

# The sample writes some names with accented letters of the old code page
# (M\x81ller, Schr\x94der, ...): HEADCSV writes them in UTF-8, -raw as stored.
step "HEADCSV sample: the first rows whose names hold accented letters, in UTF-8"
grep -m 3 -e 'Müller' -e 'Schröder' games.csv
step "HEADCSV -raw sample: the same names as stored, each accented letter one byte (octal 201 = 0x81, 224 = 0x94)"
"$BIN/HEADCSV" -raw sample > games-raw.csv
LC_ALL=C grep -a -o -m 2 -e "$(printf 'M\201ller')" -e "$(printf 'Schr\224der')" games-raw.csv | od -c | head -4
