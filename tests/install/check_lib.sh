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

# demo_installation BIN DEMO_OUT: sets `installation` to the installation a finished demo left in
# DEMO_OUT, or, when DEMO_OUT is empty, runs the demo with the programs of BIN into the work folder
# and takes its installation. Ends the script when there is no finished demo or the demo stopped.
demo_installation() {
  local bin="$1" demo="$2"
  if [[ -n "$demo" ]]; then
    installation="$demo/installation"
    [[ -s "$installation/kobramund/orvanel.par" ]] || { echo "no finished demo in $demo"; exit 1; }
    return
  fi
  if ! "$source_tree/install/demo.sh" --bin "$bin" "$work/demo" >"$work/demo.out" 2>&1; then
    echo "the demo stopped:"
    cat "$work/demo.out"
    exit 1
  fi
  installation="$work/demo/installation"
}
