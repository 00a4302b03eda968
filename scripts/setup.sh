#!/bin/sh
# Checks that what the build and the tests need is installed: cmake, a C++
# compiler (g++ or clang++), make, GoogleTest and groff (the manual pages'
# test). Further Debian package names given as arguments are required too
# (each is checked as the command of the same name, pkg-config say).
#
# When something is missing: as root, installs it with apt-get; otherwise
# prints one line naming the packages to install and ends with status 1.
# When everything is there it ends at once, without calling apt-get.
#
# For checking this script itself without removing anything:
#   SETUP_ABSENT="cmake groff-base"  treats those packages as missing;
#   SETUP_DRY_RUN=1                  prints the apt-get command instead of
#                                    running it (as root), then ends with 0.
set -e

absent() {
  case " $SETUP_ABSENT " in *" $1 "*) return 0 ;; esac
  return 1
}

# has PACKAGE COMMAND...: the package counts as installed when any of the
# commands is found (and the package is not treated as missing).
has() {
  package=$1
  shift
  absent "$package" && return 1
  for command in "$@"; do
    command -v "$command" >/dev/null 2>&1 && return 0
  done
  return 1
}

missing=""
has cmake cmake || missing="$missing cmake"
has g++ g++ clang++ || missing="$missing g++"
has make make || missing="$missing make"
if absent libgtest-dev || [ ! -d /usr/include/gtest ]; then missing="$missing libgtest-dev"; fi
has groff-base groff || missing="$missing groff-base"
for package in "$@"; do
  has "$package" "$package" || missing="$missing $package"
done

[ -z "$missing" ] && exit 0
missing=${missing# }

if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing packages: $missing (install them with: sudo apt-get install $missing)" >&2
  exit 1
fi
if [ -n "$SETUP_DRY_RUN" ]; then
  echo "apt-get update && apt-get install -y $missing"
  exit 0
fi
echo "Installing $missing" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update && apt-get install -y $missing
