#!/usr/bin/env bash
# .ci/setup, which make runs before each build, on made-up machines: a folder whose bin/ is the whole
# PATH, with the tools it has as stand-ins that write each call into a log, GoogleTest as a
# GTestConfig.cmake under the folder, and an apt-get that installs by laying those. For each machine
# of the table: what the script writes on standard output and standard error, its exit code, and
# every program it ran. With all there it must run nothing and write nothing; otherwise it says in one
# line what it installs, or names what is missing and how to get it and ends with exit code 1.
#
#   setup_test.sh
set -euo pipefail
. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"

# A copy of the script in a tree of its own, so that the build cache it reads is the test's.
mkdir -p "$work/tree/.ci"
cp -- "$source_tree/.ci/setup" "$work/tree/.ci/setup"

gtest_dir=lib/cmake/GTest
gtest_multiarch_dir=lib/x86_64-linux-gnu/cmake/GTest
fuzzer=lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
n=0
tools=("$(command -v mktemp)" "$(command -v tail)" "$(command -v rm)")
cp="$(command -v cp)" mkdir="$(command -v mkdir)"

# stand_in MACHINE NAME [BODY]: bin/NAME, which logs its call in MACHINE/calls, then runs BODY
# (made executable with the rest of the machine's stand-ins, in one chmod).
stand_in() {
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n%s\n' "$2" "$1" "${3:-}" >"$1/bin/$2"
}

# lay_machine MACHINE HAS...: a machine that has the tools and packages HAS (c++ cmake make clang++
# gtest benchmark libfuzzer apt-get sudo root); gtest-multiarch is GoogleTest where Debian lays it,
# under lib/<multiarch>/cmake only. apt-get fails with apt-fails, and installs nothing with
# apt-inert. Any machine has mktemp, tail and rm.
lay_machine() {
  local m="$1" has
  shift
  mkdir -p "$m/bin"
  : >"$m/calls"
  : >"$m/installed"
  stand_in "$m" id 'echo 1000'
  for has in "$@"; do
    case "$has" in
      c++ | cmake | make | clang++) stand_in "$m" "$has" ;;
      gtest) mkdir -p "$m/$gtest_dir" && : >"$m/$gtest_dir/GTestConfig.cmake" ;;
      gtest-multiarch) mkdir -p "$m/$gtest_multiarch_dir" && : >"$m/$gtest_multiarch_dir/GTestConfig.cmake" ;;
      benchmark) mkdir -p "$m/lib/cmake/benchmark" && : >"$m/lib/cmake/benchmark/benchmarkConfig.cmake" ;;
      libfuzzer) mkdir -p "$m/${fuzzer%/*}" && : >"$m/$fuzzer" ;;
      root) stand_in "$m" id 'echo 0' ;;
      apt-get | apt-fails | apt-inert | sudo) ;;
      *) echo "lay_machine: unknown $has"; exit 1 ;;
    esac
  done
  [[ " $* " == *" sudo "* ]] && stand_in "$m" sudo 'exec "$@"'
  if [[ " $* " == *" apt-fails "* ]]; then
    stand_in "$m" apt-get '[ "$1" = update ] || { echo "E: Unable to locate package $4"; exit 100; }'
  elif [[ " $* " == *" apt-inert "* ]]; then
    stand_in "$m" apt-get
  elif [[ " $* " == *" apt-get "* ]]; then
    printf '#!/bin/sh\n' >"$m/installed"
    stand_in "$m" apt-get "[ \"\$1\" = install ] || exit 0
for p; do
  case \$p in
    g++) \"$cp\" \"$m/installed\" \"$m/bin/c++\" ;;
    cmake) \"$cp\" \"$m/installed\" \"$m/bin/cmake\" ;;
    libgtest-dev) \"$mkdir\" -p \"$m/$gtest_dir\" && : >\"$m/$gtest_dir/GTestConfig.cmake\" ;;
  esac
done"
  fi
  chmod +x -- "$m"/bin/* "$m/installed"
  ln -s -t "$m/bin" -- "${tools[@]}"
}

# expect NEED "HAS" "ENV" EXIT "STDOUT" "STDERR" "CALLS": .ci/setup NEED on a machine that has HAS,
# with the environment ENV (VAR=VALUE words) as well, ends with EXIT, writes STDOUT and STDERR, and
# ran the programs CALLS (one call a line, as the stand-ins log them).
expect() {
  local need="$1" has="$2" env="$3" exit_code="$4" out="$5" err="$6" calls="$7" m got_out got_err got_calls
  m="$work/machine$((++n))"
  # shellcheck disable=SC2086  # the lists are words
  lay_machine "$m" $has
  local got=0
  # shellcheck disable=SC2086
  env -i PATH="$m/bin" DTK_SETUP_PREFIXES= $env "$BASH" "$work/tree/.ci/setup" $need \
    >"$m/out" 2>"$m/err" || got=$?
  got_out="$(<"$m/out")" got_err="$(<"$m/err")" got_calls="$(<"$m/calls")"
  local what="setup $need on a machine with: $has${env:+ ($env)}"
  [[ "$got" == "$exit_code" ]] || fault "$what: exit code $got, not $exit_code"
  [[ "$got_out" == "$out" ]] || fault "$what: standard output"$'\n'"$got_out"$'\n'"not"$'\n'"$out"
  [[ "$got_err" == "$err" ]] || fault "$what: standard error"$'\n'"$got_err"$'\n'"not"$'\n'"$err"
  [[ "$got_calls" == "$calls" ]] || fault "$what: ran"$'\n'"$got_calls"$'\n'"not"$'\n'"$calls"
}

update=$'apt-get update -q\n'
cxx_tools="c++ cmake make"
#      NEED  HAS                                        ENV  EXIT  STDOUT  STDERR  CALLS
# Everything there: nothing run, nothing written (`all` says so).
expect test "$cxx_tools gtest apt-get" "" 0 "" "" ""
expect demo "$cxx_tools apt-get" "" 0 "" "" ""
expect all "$cxx_tools clang++ gtest benchmark libfuzzer" "" 0 \
  "setup: everything the build needs is installed" "" ""
# A compiler named by CXX, or found as g++ or clang++.
expect demo "cmake make clang++" "" 0 "" "" ""
expect demo "cmake make" "CXX=$work/no/g++" 1 "" \
  "setup: a C++ compiler is missing for the programs, and there is no apt-get to install it: install it with this system's package manager (on Debian or Ubuntu: apt-get install g++)" \
  ""
# GoogleTest where find_package finds it: at GTest_DIR of the test build's cache or of the
# environment, under CMAKE_PREFIX_PATH or GTest_ROOT, and under lib/<multiarch>/cmake, as on Debian.
mkdir -p "$work/elsewhere/$gtest_dir" "$work/tree/build"
: >"$work/elsewhere/$gtest_dir/GTestConfig.cmake"
printf 'GTest_DIR:PATH=%s\n' "$work/elsewhere/$gtest_dir" >"$work/tree/build/CMakeCache.txt"
expect test "$cxx_tools" "" 0 "" "" ""
rm -- "$work/tree/build/CMakeCache.txt"
expect test "$cxx_tools" "GTest_DIR=$work/elsewhere/$gtest_dir" 0 "" "" ""
expect test "$cxx_tools" "CMAKE_PREFIX_PATH=$work/none:$work/elsewhere" 0 "" "" ""
expect test "$cxx_tools" "GTest_ROOT=$work/elsewhere" 0 "" "" ""
expect test "$cxx_tools gtest-multiarch" "" 0 "" "" ""
# Installed through apt-get, as root or through sudo: one line first.
expect test "$cxx_tools apt-get root" "" 0 \
  "setup: GoogleTest is missing for the tests: installing it (apt-get install libgtest-dev)" "" \
  "id -u"$'\n'"${update}apt-get install -y -q libgtest-dev"
expect test "make apt-get sudo" "" 0 \
  "setup: a C++ compiler, CMake and GoogleTest are missing for the tests: installing them (sudo apt-get install g++ cmake libgtest-dev)" "" \
  "id -u"$'\n'"sudo ${update}${update}sudo apt-get install -y -q g++ cmake libgtest-dev"$'\n'"apt-get install -y -q g++ cmake libgtest-dev"
expect all "$cxx_tools clang++ benchmark libfuzzer apt-get root" "" 0 \
  "setup: GoogleTest is missing for the build: installing it (apt-get install libgtest-dev)" "" \
  "id -u"$'\n'"${update}apt-get install -y -q libgtest-dev"
expect all "$cxx_tools gtest apt-inert root" "" 1 \
  "setup: Google Benchmark, clang and libFuzzer are missing for the build: installing them (apt-get install libbenchmark-dev clang libclang-rt-dev)" \
  "setup: Google Benchmark, clang and libFuzzer are missing for the build even after apt-get install libbenchmark-dev clang libclang-rt-dev: install them by other means, where CMake finds them (PATH, CMAKE_PREFIX_PATH)" \
  "id -u"$'\n'"${update}apt-get install -y -q libbenchmark-dev clang libclang-rt-dev"
# Nothing can be installed: one line says what is missing and how to get it; exit code 1.
expect demo "c++ make apt-get" "" 1 "" \
  "setup: CMake is missing for the programs, and only root can install it here: as root, run apt-get install cmake" \
  "id -u"
expect test "make root" "" 1 "" \
  "setup: a C++ compiler, CMake and GoogleTest are missing for the tests, and there is no apt-get to install them: install them with this system's package manager (on Debian or Ubuntu: apt-get install g++ cmake libgtest-dev)" \
  ""
expect test "$cxx_tools apt-fails root" "" 1 \
  "setup: GoogleTest is missing for the tests: installing it (apt-get install libgtest-dev)" \
  "E: Unable to locate package libgtest-dev"$'\n'"setup: GoogleTest is missing for the tests, and apt-get could not install it (see above): as root, run apt-get update and apt-get install libgtest-dev, or install it by other means" \
  "id -u"$'\n'"${update}apt-get install -y -q libgtest-dev"
expect toast "$cxx_tools" "" 2 "" "usage: .ci/setup [demo|test|all]" ""
exit "$failed"
