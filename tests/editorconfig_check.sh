#!/usr/bin/env bash
# Every text file git knows keeps .editorconfig's rules: LF line ends, a final newline, no
# trailing blanks, no tabs (the scripts and seeds it leaves alone are left alone here too). A
# checkout that another user owns is listed all the same.
#   bash tests/editorconfig_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
git -c safe.directory="*" ls-files -z >"$list"
[ -s "$list" ] || { echo "git lists no files in $1"; exit 1; }
status=0
while IFS= read -r -d '' f; do
  case "$f" in
    fuzz/corpus/* | web/tests/scripts/* | fuzz/script.dict | *.png | *.bin) continue ;;
  esac
  [ -s "$f" ] || continue
  if grep -q $'\r' "$f"; then echo "$f: CR LF line ends"; status=1; fi
  if grep -qn $'\t' "$f"; then echo "$f:$(grep -n $'\t' "$f" | head -n 1 | cut -d: -f1): a tab"; status=1; fi
  if grep -q '[[:blank:]]$' "$f"; then
    echo "$f:$(grep -n '[[:blank:]]$' "$f" | head -n 1 | cut -d: -f1): trailing blanks"
    status=1
  fi
  if [ "$(tail -c 1 "$f" | od -An -tx1 | tr -d ' ')" != "0a" ]; then
    echo "$f: no final newline"
    status=1
  fi
done <"$list"
exit "$status"
