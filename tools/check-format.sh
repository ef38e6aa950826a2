#!/usr/bin/env bash
# The layout of the C and C++ sources against .clang-format (clang-format 14).
#   tools/check-format.sh         checks the lines changed since the formatting base
#   tools/check-format.sh --fix   formats those lines in place
#   tools/check-format.sh --all   checks every source file whole
#
# The formatting base is the commit named in tools/format-base: the code
# before it is taken as it stands, every line changed after it (committed,
# staged, in the working tree, or in a new file not yet added) must be
# formatted.  A branch is measured from the merge base of HEAD and that
# commit, so a clean clone and a developer's tree check the same lines.
# When the whole tree has been formatted in a commit of its own, that commit
# becomes the base (or the file says "all": every file is checked whole).
#
# Exit status: 0 formatted, 1 not (the diff that would format it is shown),
# 77 not checked (no clang-format 14, not a git checkout, or the base commit
# is not in this checkout's history, as in a shallow clone).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=check
case "${1:-}" in
  "") ;;
  --fix) mode=fix ;;
  --all) mode=all ;;
  *) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac

skip() { echo "format check skipped: $*"; exit 77; }

cf=""
for c in clang-format-14 clang-format; do
  if command -v "$c" >/dev/null && "$c" --version | grep -q 'version 14\.'; then cf=$(command -v "$c"); break; fi
done
[ -n "$cf" ] || skip "no clang-format 14 (Debian package clang-format-14)"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || skip "not a git checkout"

exts='\.(c|h|cc|cpp|hpp)$'
sources() { git ls-files --cached --others --exclude-standard | grep -E "$exts" || true; }

whole_files() {
  local status=0 f out
  while IFS= read -r f; do
    [ -f "$f" ] || continue
    if [ "$mode" = fix ]; then
      "$cf" -i --style=file "$f"
    elif ! out=$("$cf" --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -); then
      echo "$out"
      status=1
    fi
  done
  return $status
}

base=$(grep -v '^#' tools/format-base | tr -d ' \t' | grep -v '^$' | head -n 1 || true)
if [ "$mode" = all ] || [ "$base" = all ]; then
  [ "$mode" = fix ] || mode=all
  sources | whole_files && { echo "formatted: every source file"; exit 0; }
  echo "not formatted as .clang-format says: tools/check-format.sh --fix formats it"
  exit 1
fi
[ -n "$base" ] || { echo "tools/format-base names no commit"; exit 2; }
git cat-file -e "$base^{commit}" 2>/dev/null || skip "the formatting base $base is not in this checkout's history"
from=$(git merge-base HEAD "$base")

# Files git does not track yet are new: checked whole.
untracked=$(git ls-files --others --exclude-standard | grep -E "$exts" || true)
status=0
if [ -n "$untracked" ]; then
  whole_files <<<"$untracked" || status=1
fi
git_cf=(git -c color.ui=never clang-format-14 --binary "$cf" --style file --extensions c,h,cc,cpp,hpp)
if [ "$mode" = fix ]; then
  "${git_cf[@]}" -f "$from" -- . >/dev/null || true
  echo "formatted the lines changed since $(git rev-parse --short "$from")"
  exit 0
fi
out=$("${git_cf[@]}" --diff "$from" -- .)
if [[ $out == diff* ]]; then
  echo "$out"
  status=1
fi
if [ $status -ne 0 ]; then
  echo "lines changed since $(git rev-parse --short "$from") are not formatted as .clang-format says:" \
    "tools/check-format.sh --fix formats them"
  exit 1
fi
echo "formatted: the lines changed since $(git rev-parse --short "$from")"
