# OPENSUM: results per opening code, for all games and from one player's side.
step "OPENSUM sample: results per opening code from White's side (opensum.txt)"
"$BIN/OPENSUM" sample > opensum.txt
head -8 opensum.txt
tail -4 opensum.txt

step "OPENSUM -player=Kasparov sample: the same from Kasparov's side (opensum-kasparov.txt)"
"$BIN/OPENSUM" -player=Kasparov sample > opensum-kasparov.txt
head -8 opensum-kasparov.txt
tail -4 opensum-kasparov.txt
