#!/bin/sh
# Renders every manual page in the folder given (man/*.1 and man/*.5) and
# fails on any warning: with groff when it is there, else with man -l.
set -u
dir=$1
failed=0
pages=0
for page in "$dir"/*.[15]; do
  [ -f "$page" ] || continue
  pages=$((pages + 1))
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
  elif command -v man >/dev/null 2>&1; then
    warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  else
    echo "Neither groff nor man is installed (make setup installs groff)"
    exit 1
  fi
  if [ -n "$warnings" ]; then
    printf '%s:\n%s\n' "$page" "$warnings"
    failed=1
  fi
  # The page's name in its heading is the file's name in upper case.
  name=$(basename "$page")
  name=${name%.*}
  expected=$(printf '%s' "$name" | tr 'a-z' 'A-Z')
  if ! grep -q "^\.TH $expected " "$page"; then
    echo "$page: its .TH line does not name $expected"
    failed=1
  fi
done
if [ "$pages" -eq 0 ]; then
  echo "No manual page in $dir"
  exit 1
fi
exit $failed
