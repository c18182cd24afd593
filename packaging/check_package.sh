#!/usr/bin/env bash
# Checks the Debian package: its control fields, that it holds exactly the program, the desktop
# entry, the AppStream metainfo, the icons, the screenshots, the manual page and the documents
# Debian requires, owned by root with plain permissions, the program stripped and without RPATH;
# that the metainfo has what a software centre shows and names the home page the control file
# and --help name; then lintian (no errors), desktop-file-validate and appstreamcli.
#   check_package.sh KWOAPP.DEB
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kwoapp ] || fail "Package is $(field Package)"
[ "$(field Section)" = misc ] || fail "Section is $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority is $(field Priority)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
homepage=https://kwomara.org/kwoapp/
[ "$(field Homepage)" = "$homepage" ] || fail "Homepage is '$(field Homepage)', not $homepage"
# A synopsis and an extended description below it.
[ "$(field Description | wc -l)" -ge 3 ] || fail "no extended description"
# The libraries the program links, found by dpkg-shlibdeps.
for dependency in libc6 libstdc++6 libsdl2-2.0-0 libx11-6; do
  field Depends | tr "," "\n" | awk "{ print \$1 }" | grep -qxF "$dependency" || fail "Depends lacks $dependency"
done

# Exactly these files, and the folders that hold them.
files=(
  usr/bin/kwoapp
  usr/share/applications/org.kwomara.kwoapp.desktop
  usr/share/metainfo/org.kwomara.kwoapp.metainfo.xml
  usr/share/doc/kwoapp/changelog.Debian.gz
  usr/share/doc/kwoapp/copyright
  usr/share/man/man1/kwoapp.1.gz
  usr/share/kwoapp/screenshots/intro.png
  usr/share/kwoapp/screenshots/form.png
)
for size in 16 32 48 64 128 256; do
  files+=("usr/share/icons/hicolor/${size}x${size}/apps/org.kwomara.kwoapp.png")
done
dpkg-deb --contents "$deb" >"$work/contents.txt"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents.txt" | sort >"$work/files.txt"
printf '%s\n' "${files[@]}" | sort | diff -u - "$work/files.txt" >&2 || fail "other files than expected"
# Owned by root, folders 0755, the program 0755, everything else 0644.
while read -r mode owner _ _ _ path _; do
  case "$mode" in
    d*) want=drwxr-xr-x ;;
    *) [ "$path" = ./usr/bin/kwoapp ] && want=-rwxr-xr-x || want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
done <"$work/contents.txt"

dpkg-deb --extract "$deb" "$work/root"
program="$work/root/usr/bin/kwoapp"
readelf --sections "$program" | grep -q '\.symtab' && fail "the program is not stripped"
readelf --dynamic "$program" | grep -qE 'RPATH|RUNPATH' && fail "the program has an RPATH"
# A PNG's width and height, from its IHDR chunk.
png_size() { head -c 24 "$1" | tail -c 8 | od -An -tu4 --endian=big | tr -s ' ' | xargs; }
entry="$work/root/usr/share/applications/org.kwomara.kwoapp.desktop"
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon_name" = org.kwomara.kwoapp ] || fail "the desktop entry's icon is '$icon_name', not the id"
for size in 16 32 48 64 128 256; do
  icon="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png"
  [ "$(png_size "$icon")" = "$size $size" ] || fail "the ${size}x${size} icon has another size"
done
# The documents compressed as Debian wants them: gzip at -9, no name or time stamp.
for doc in usr/share/man/man1/kwoapp.1.gz usr/share/doc/kwoapp/changelog.Debian.gz; do
  [ "$(od -An -tx1 -j 3 -N 6 "$work/root/$doc" | tr -d ' ')" = 000000000002 ] ||
    fail "$doc is not compressed with gzip -9n"
done
# The changelog's newest entry is this version.
version=$(zcat "$work/root/usr/share/doc/kwoapp/changelog.Debian.gz" | sed -n '1s/^kwoapp (\(.*\)).*/\1/p')
[ "$version" = "$(field Version)" ] || fail "the changelog is at $version, the package at $(field Version)"
# The manual page formats without a warning.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/kwoapp.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page: $warnings"
for section in SYNOPSIS OPTIONS KEYS FILES "EXIT STATUS" DIAGNOSTICS ENVIRONMENT "REPORTING BUGS" \
  "SEE ALSO"; do
  zcat "$work/root/usr/share/man/man1/kwoapp.1.gz" | grep -qxF ".SH \"$section\"" ||
    zcat "$work/root/usr/share/man/man1/kwoapp.1.gz" | grep -qxF ".SH $section" ||
    fail "the manual page has no $section section"
done

# What a software centre shows besides the description: each element in the metainfo.
metainfo="$work/root/usr/share/metainfo/org.kwomara.kwoapp.metainfo.xml"
for element in "<url type=\"homepage\">$homepage</url>" \
  "<url type=\"bugtracker\">${homepage}bugs/</url>" '<update_contact>[^<@]+@[^<@]+</update_contact>' \
  '<caption>[^<]+</caption>' '<control>keyboard</control>' \
  '<display_length side="longest" compare="ge">640</display_length>' \
  '<display_length side="shortest" compare="ge">480</display_length>' \
  '<category>Utility</category>'; do
  grep -qE "$element" "$metainfo" || fail "the metainfo has no $element"
done
# The newest release, this version, with notes.
sed -n '/<releases>/,/<\/release>/p' "$metainfo" | tr -d '\n' |
  grep -qE "<release version=\"${version%-*}\" date=\"[0-9-]+\"> *<description> *<p>" ||
  fail "the metainfo's newest release is not ${version%-*} with notes"
# Each screenshot published under the home page is in the package too, at the size stated.
shots=$(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*|\1 \2 \3|p' \
  "$metainfo")
[ "$(wc -l <<<"$shots")" -eq 2 ] || fail "the metainfo's screenshots: $shots"
while read -r width height url; do
  case $url in "${homepage}screenshots/"*) ;; *) fail "the screenshot $url is not under $homepage" ;; esac
  shot="$work/root/usr/share/kwoapp/screenshots/$(basename "$url")"
  [ -f "$shot" ] || fail "the screenshot $url is not in the package"
  [ "$(png_size "$shot")" = "$width $height" ] || fail "$url is $(png_size "$shot"), not $width $height"
done <<<"$shots"
# The program names the same home page, and a place to report bugs.
help=$("$program" --help)
grep -qxF "kwoapp home page: <$homepage>" <<<"$help" || fail "--help names another home page"
grep -qxF "Report bugs to: <${homepage}bugs/>" <<<"$help" || fail "--help names no bug tracker"

desktop-file-validate "$entry" >"$work/desktop.txt" 2>&1 ||
  fail "desktop-file-validate refuses the desktop entry: $(cat "$work/desktop.txt")"
# Not even a hint.
[ ! -s "$work/desktop.txt" ] || fail "desktop-file-validate: $(cat "$work/desktop.txt")"
# The metainfo and the desktop entry it launches, as a software centre reads them from the
# installed tree: not a warning, not even a pedantic note.
appstreamcli validate-tree --no-net --pedantic --no-color "$work/root" >"$work/appstream.txt" 2>&1 ||
  fail "appstreamcli refuses the metainfo: $(cat "$work/appstream.txt")"
grep -q '^[EWIP]:' "$work/appstream.txt" && fail "appstreamcli: $(cat "$work/appstream.txt")"
grep -q 'Validation was successful' "$work/appstream.txt" ||
  fail "appstreamcli: $(cat "$work/appstream.txt")"
# The metainfo on its own, as a software centre's validation without the net takes it.
appstreamcli validate --no-net --pedantic --no-color "$metainfo" >"$work/appstream.txt" 2>&1 ||
  fail "appstreamcli refuses the metainfo: $(cat "$work/appstream.txt")"
grep -q '^[EWIP]:' "$work/appstream.txt" && fail "appstreamcli: $(cat "$work/appstream.txt")"

# Every tag lintian gives is shown (less its note on running as root); an error fails.
status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
sed '/running with root privileges/d' "$work/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian reports errors"
echo "package: $(basename "$deb"): contents, lintian, desktop entry and metainfo checked"
