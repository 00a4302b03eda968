# ALIASES: the spellings of one player, and TIDYNAME applying the list. A
# sample with other spellings of its players shows it best; its truth says
# which player each spelling belongs to. In a folder of its own, so that its
# namesub.dat and TIDYNAME's output stay apart from the other steps'.
mkdir -p aliases
(
  cd aliases
  step "makesample -variants NAMES 5000: a sample whose players use other spellings too"
  "$BIN/makesample" -variants NAMES 5000
  step "ALIASES names: the first group of ALIASES.TXT and the first lines of NAMESUB.NEW"
  "$BIN/ALIASES" names
  sed -n '/^Group 1:/,/^$/p' ALIASES.TXT
  head -5 NAMESUB.NEW
  step "TIDYNAME names, UserSubst on, NAMESUB.NEW appended to namesub.dat: every variant becomes its kept spelling"
  mkdir -p tidyname-bin
  cp "$BIN/TIDYNAME" tidyname-bin/TIDYNAME
  printf '[Player]\nUserSubst=1\n' > tidyname-bin/tidyname.ini
  printf '; the spellings ALIASES found\n' > namesub.dat
  cat NAMESUB.NEW >> namesub.dat
  ./tidyname-bin/TIDYNAME names
  step "ALIASES tidyname: on the copy only the spellings left out are left"
  "$BIN/ALIASES" tidyname
)
