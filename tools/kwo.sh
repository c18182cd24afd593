#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs the program or every test.
#   bash tools/kwo.sh run     build and start the program
#   bash tools/kwo.sh test    build and run all tests (also the sanitizer and fuzz builds)
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages the build, the program and the tests need.
packages=(
  build-essential cmake pkg-config clang clang-format libclang-rt-14-dev llvm
  libsdl2-dev libpng-dev zlib1g-dev console-data
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils openbox
  libfreetype-dev fonts-dejavu-core fonts-urw-base35
  acl fuse3 fusefat dosfstools
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

passed=0
# Runs one preset's tests and counts them.
run_tests() {
  local log
  log=$(mktemp)
  ctest --preset "$1" -j "$jobs" | tee "$log"
  local count
  count=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  rm -f "$log"
  passed=$((passed + ${count:-0}))
}

case "${1:-}" in
  run)
    install_missing
    build default
    exec ./build/kwoapp
    ;;
  test)
    install_missing
    build default
    run_tests default
    build asan
    run_tests asan
    bash fuzz/run.sh
    # Any failure above has stopped the script; the two fuzz targets count as two more.
    echo "all: $((passed + 2)) passed, 0 failed"
    ;;
  *)
    echo "usage: bash tools/kwo.sh run|test" >&2
    exit 2
    ;;
esac
