#!/usr/bin/env bash
# `cmake --install` puts the program, its desktop entry, its metainfo and its icon at each of the
# hicolor theme's usual sizes where desktops look for them.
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
entry="$prefix/share/applications/org.kwomara.kwoapp.desktop"
[ -f "$entry" ] || fail "no desktop entry"
for line in "[Desktop Entry]" "Type=Application" "Name=Kwomara Application Generator" \
  "Exec=kwoapp" "Icon=org.kwomara.kwoapp" "StartupWMClass=kwoapp"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done
grep -qF "<launchable type=\"desktop-id\">org.kwomara.kwoapp.desktop</launchable>" \
  "$prefix/share/metainfo/org.kwomara.kwoapp.metainfo.xml" || fail "no metainfo launching the desktop entry"
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/org.kwomara.kwoapp.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # The PNG signature, then the IHDR chunk's width and height.
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "the ${size}x${size} icon is no PNG"
  [ "$(head -c 24 "$icon" | tail -c 8 | od -An -tu4 --endian=big | tr -s ' ' | xargs)" = \
    "$size $size" ] || fail "the ${size}x${size} icon has another size"
done
# Made from the intro picture, not left empty: a picture takes kilobytes even compressed.
[ "$(wc -c <"$prefix/share/icons/hicolor/256x256/apps/org.kwomara.kwoapp.png")" -gt 4000 ] ||
  fail "the 256x256 icon looks empty"
echo "install: program, desktop entry and icons in place"
