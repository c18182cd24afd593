#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs the program, the web page or every test, or
# makes the Debian package.
#   bash tools/kwo.sh run       build and start the program
#   bash tools/kwo.sh web       build the web page into build-web/site/ and serve it on
#                               http://127.0.0.1:8080/ (port: KWO_WEB_PORT) until stopped
#   bash tools/kwo.sh test      build and run all tests (also the Release, sanitizer, web and fuzz
#                               builds, and the package's checks)
#   bash tools/kwo.sh package   build the Debian package; its path is the last line printed
set -euo pipefail
# A failure inside $(...) stops there too.
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

# Debian packages the build, the program and the tests need.
packages=(
  build-essential cmake pkg-config clang clang-format clang-tidy libclang-rt-14-dev llvm git
  libsdl2-dev libpng-dev zlib1g-dev console-data
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils x11-apps openbox
  # PipeWire's library without its configuration, as other packages pull it in: the window's
  # test that it starts quietly needs it there.
  libpipewire-0.3-0
  libfreetype-dev fonts-dejavu-core fonts-urw-base35
  acl fuse3 fusefat dosfstools
  # The save tests' file system that fails at close.
  libfuse3-dev
)
# The web page: emscripten (whose JavaScript optimizer needs acorn) and Python's web server; its
# tests drive Debian's Chromium and Firefox ESR.
web_packages=(build-essential cmake zlib1g-dev console-data emscripten node-acorn python3)
web_test_packages=(chromium firefox-esr)
# A PipeWire server and its session manager, which the window's tests start on their own to see
# that a server without its manager cannot hold up the start, and that the tone's stream is named.
sound_test_packages=(pipewire wireplumber)
# What making and checking the Debian package takes besides.
package_tools=(dpkg-dev file lintian desktop-file-utils appstream man-db)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Another apt-get or an unattended upgrade may hold dpkg's lock: wait for it, up to 15 minutes.
  local apt=(apt-get -o DPkg::Lock::Timeout=900)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}

# KWO_JOBS leaves cores to others on a shared machine.
jobs=${KWO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Configures and builds one preset of CMakePresets.json; further arguments go to the configure
# step (cache variables on top of the preset's).
build() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

# Debian's emscripten runs its JavaScript optimizer with Node.js, which looks for Debian's acorn
# module only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The page tests' Playwright (for Chromium) and puppeteer-core (for Firefox, over WebDriver BiDi),
# as package-lock.json pins them; they use Debian's browsers and never download one of their own.
install_web_test_modules() {
  if ! command -v npm >/dev/null; then install_missing npm; fi
  (cd web/tests && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 \
    npm ci --no-audit --no-fund --loglevel=error)
}

# The Debian package from a Release build of the program alone, with Debian's hardening flags;
# prints the package's path last. Warnings are errors when the first argument is ON.
make_package() {
  local werror=${1:-OFF} dir=build-package
  local -x DEB_BUILD_MAINT_OPTIONS=hardening=+all
  local cppflags
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  # The package preset, with Debian's flags on top; only the path goes to standard output.
  build package -DKWO_WERROR="$werror" \
    -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
  rm -f "$dir"/kwoapp_*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)
  local deb
  deb=$(ls "$dir"/kwoapp_*.deb)
  realpath "$deb"
}

passed=0
# Runs one build's tests (ctest's arguments) and counts them.
run_tests() {
  local log
  log=$(mktemp)
  ctest "$@" -j "$jobs" | tee "$log"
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
    # Its files, and what a browser that takes gzip is sent: each file's gzip copy where it has one.
    find build-web/site -type f -printf '%s %p\n' |
      awk '{ size[$2] = $1 }
           END {
             for (f in size) {
               if (f ~ /\.gz$/) continue
               files += size[f]
               sent += ((f ".gz") in size) ? size[f ".gz"] : size[f]
             }
             printf "The page: %d bytes in build-web/site/, %d as a browser is sent them\n",
                    files, sent
           }'
    exec python3 web/serve.py build-web/site
    ;;
  test)
    install_missing "${packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}" \
      "${sound_test_packages[@]}" "${package_tools[@]}"
    build default
    run_tests --preset default
    # The build a packager makes, warnings as errors. Its test preset leaves out the window's long
    # end-to-end tests under Xvfb, which run in the other two builds; here they would take several
    # times as long as the rest.
    build release
    run_tests --preset release
    build web
    install_web_test_modules
    run_tests --preset web
    build asan
    run_tests --preset asan
    bash fuzz/run.sh
    # The Debian package: its contents, lintian and the desktop entry.
    deb=$(make_package ON | tail -n 1)
    bash packaging/check_package.sh "$deb"
    # Any failure above has stopped the script; the two fuzz targets and the package's check
    # count as three more.
    echo "all: $((passed + 3)) passed, 0 failed"
    ;;
  package)
    install_missing "${packages[@]}" "${package_tools[@]}"
    make_package OFF
    ;;
  *)
    echo "usage: bash tools/kwo.sh run|web|test|package" >&2
    exit 2
    ;;
esac
