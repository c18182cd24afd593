#!/usr/bin/env bash
# `cmake --install` puts the program, its desktop entry and its icon (the intro picture, a
# 256x256 PNG) where desktops look for them.
#   install_test.sh BUILD-DIR
set -euo pipefail
build=$(realpath "$1")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() {
  echo "install: $*" >&2
  exit 1
}
[ -x "$prefix/bin/kwoapp" ] || fail "no bin/kwoapp"
entry="$prefix/share/applications/kwoapp.desktop"
[ -f "$entry" ] || fail "no desktop entry"
for line in "[Desktop Entry]" "Type=Application" "Name=Kwomara Application Generator" \
  "Exec=kwoapp" "Icon=kwoapp"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done
icon="$prefix/share/icons/hicolor/256x256/apps/kwoapp.png"
[ -f "$icon" ] || fail "no icon"
# The PNG signature, then the IHDR chunk's width and height.
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the icon is no PNG"
[ "$(head -c 24 "$icon" | tail -c 8 | od -An -tx1 | tr -d ' \n')" = 0000010000000100 ] ||
  fail "the icon is not 256x256"
# Made from the intro picture, not left empty: a picture takes kilobytes even compressed.
[ "$(wc -c <"$icon")" -gt 4000 ] || fail "the icon looks empty"
echo "install: program, desktop entry and icon in place"
