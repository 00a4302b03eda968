# TIDYNAME: names and sources of the sample normalised by every rule, with a
# few substitutions and preferred names of our own. tidyname.ini is read from
# the folder of the program, so the demo runs a copy of it kept beside its ini.
mkdir -p tidyname-bin
cp "$BIN/TIDYNAME" tidyname-bin/TIDYNAME
cat > tidyname-bin/tidyname.ini <<'END'
[Player]
CharSubst=1
UserSubst=1
Pivot=1
RemoveExtraSpaces=1
RemoveTerminalPeriod=1
AddComma=1
Remove2ndInitial=1
RemoveTrailingParen=1
TurnPeriodIntoComma=1
RemovePlaceHolder=1
ReverseName=1
RemoveTitles=1
Unparen=1
RemoveTrailing01=1

[Source]
CharSubst=1
UserSubst=1
RemoveExtraSpaces=1
Unparen=1
RemoveBrokenBracket=1
NormalizeInformant=1
RemoveDiskTags=1
END
cat > namesub.dat <<'END'
; other spellings of player names
"Kortchnoi" = "Korchnoi"
"KASPAROV" = "Kasparov"
"KARPOV" = "Karpov"
END
cat > placesub.dat <<'END'
; event names written out
"ol" = "Olympiad"
"op" = "Open"
"corr" = "Correspondence"
END
cat > players.dat <<'END'
Kasparov,A
Karpov,B
Anand,C
Kramnik,D
Short,I
Timman,J
END

step "TIDYNAME sample -practice: list the changes (first entries of NAMES.TXT, PLACES.TXT, subcount.txt)"
./tidyname-bin/TIDYNAME sample -practice
head -6 NAMES.TXT
head -6 PLACES.TXT
cat subcount.txt
step "TIDYNAME sample: write the cleaned copy TIDYNAME.CBF/.CBI"
./tidyname-bin/TIDYNAME sample
step "VERISEAL -practice tidyname: the copy reads back with sound headers"
"$BIN/VERISEAL" -practice tidyname
