# TALLIER: games, wins, draws and losses per player name, most active first.
step "TALLIER sample -limit=20: the 20 most active names (first lines of tallier.txt)"
"$BIN/TALLIER" sample -limit=20 > tallier.txt
head -12 tallier.txt
