# SHEARER: a copy without variations, comments, deleted and set-up games (the
# default), then one without annotators, opening codes and unfinished games.
step "SHEARER sample: strip the default set into SHEARER.CBF"
"$BIN/SHEARER" sample
step "SHEARER -annotator -eco -line sample: strip annotators and opening codes, leave out lines"
"$BIN/SHEARER" -annotator -eco -line sample
