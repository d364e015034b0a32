#!/usr/bin/env bash
# The installed prefix that the installation tests share and only read: BUILD installed, stripped, as
# `make install` installs it, into PREFIX; an earlier one there is removed first.
#
#   lay_prefix.sh BUILD CMAKE PREFIX
set -euo pipefail
rm -rf -- "$3"
"$2" --install "$1" --prefix "$3" --strip
