#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs the program, the web page or every test.
#   bash tools/kwo.sh run     build and start the program
#   bash tools/kwo.sh web     build the web page into build-web/site/ and serve it on
#                             http://127.0.0.1:8080/ (port: KWO_WEB_PORT) until stopped
#   bash tools/kwo.sh test    build and run all tests (also the sanitizer, web and fuzz builds)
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
# The web page: emscripten (whose JavaScript optimizer needs acorn) and Python's web server; its
# test drives Debian's Chromium.
web_packages=(build-essential cmake zlib1g-dev console-data emscripten node-acorn python3)
web_test_packages=(chromium)

install_missing() {
  local missing=()
  for p in "$@"; do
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

# Debian's emscripten runs its JavaScript optimizer with Node.js, which looks for Debian's acorn
# module only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The page test's Playwright, as package-lock.json pins it; it uses Debian's Chromium and never
# downloads a browser of its own.
install_web_test_modules() {
  if ! command -v npm >/dev/null; then install_missing npm; fi
  (cd web/tests && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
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
    install_missing "${packages[@]}"
    build default
    exec ./build/kwoapp
    ;;
  web)
    install_missing "${web_packages[@]}"
    build web
    du -cb build-web/site/* | tail -n 1 | awk '{ printf "The page: %d bytes in build-web/site/\n", $1 }'
    exec python3 web/serve.py build-web/site
    ;;
  test)
    install_missing "${packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}"
    build default
    run_tests default
    build web
    install_web_test_modules
    run_tests web
    build asan
    run_tests asan
    bash fuzz/run.sh
    # Any failure above has stopped the script; the two fuzz targets count as two more.
    echo "all: $((passed + 2)) passed, 0 failed"
    ;;
  *)
    echo "usage: bash tools/kwo.sh run|web|test" >&2
    exit 2
    ;;
esac
