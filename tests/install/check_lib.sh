# Sourced by the script tests of this folder: the source tree, a work folder removed at the exit, and
# fault(), which reports a difference and makes the script end with exit code 1 (exit "$failed").
here="$(dirname -- "$(readlink -f -- "$0")")"
source_tree="$(readlink -m -- "$here/../..")"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
failed=0

fault() {
  echo "$*"
  failed=1
}
