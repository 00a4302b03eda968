# PICKGAME: export the games that match search criteria into PICKGAME.CBF/CBI.
step "PICKGAME -name=Kasparov -result=W sample: Kasparov's games that White won"
"$BIN/PICKGAME" -name=Kasparov -result=W sample
step "PICKGAME -eco=c60-c99 -elo=2400-2800 -length=30-60 sample: rated Ruy Lopez games of middle length"
"$BIN/PICKGAME" -eco=c60-c99 -elo=2400-2800 -length=30-60 sample
step "PICKGAME -year=1980-1999 -source=Linares -delete pickwork: move games out of a copy"
cp SAMPLE.CBF PICKWORK.CBF
cp SAMPLE.CBI PICKWORK.CBI
"$BIN/PICKGAME" -year=1980-1999 -source=Linares -delete pickwork
step "PICKGAME -name=Karpov pickgame: refused, the output would overwrite its input"
"$BIN/PICKGAME" -name=Karpov pickgame || true
