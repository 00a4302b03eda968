# GRADER: a rating list of six players over 1970-2000, then the missing
# ratings of the sample filled in from it.
: > grader.dat
for player in Kasparov Karpov Anand Kramnik Short Timman; do
  printf '"%s"\n' "$player" >> grader.dat
  year=1970
  while [ $year -le 2000 ]; do
    printf '%d %d\n' $year $((2500 + (year - 1970) * 7 % 230)) >> grader.dat
    year=$((year + 1))
  done
  printf '\n' >> grader.dat
done

step "GRADER -practice sample: list the ratings grader.dat would add"
"$BIN/GRADER" -practice sample
step "GRADER sample: add them in place"
"$BIN/GRADER" sample
