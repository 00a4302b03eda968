# LINEUP: sorted copies of the sample, by the default keys and by a key word
# of our own (latest year first, then opening code, then shortest game).
step "LINEUP sample: sort by year, source, White, Black and result into LINEUP.CBF"
"$BIN/LINEUP" sample
step "LINEUP sample yEL: latest year first, then opening code, then length"
"$BIN/LINEUP" sample yEL
step "LINEUP sample YX: an unknown key letter is refused"
"$BIN/LINEUP" sample YX || true
