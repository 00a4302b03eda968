# MENDER: every rating above 2700 is cleared unless the player is one of the
# few known to play that high.
cat > mender.dat <<'END'
2700
; players known to play above the limit
Kasparov
Karpov
Anand
Kramnik
END

step "MENDER -practice sample: report the ratings above 2700 (first lines of mender-practice.txt)"
"$BIN/MENDER" -practice sample > mender-practice.txt
head -5 mender-practice.txt
step "MENDER sample: clear them in place (first lines of mender.txt)"
"$BIN/MENDER" sample > mender.txt
head -5 mender.txt
