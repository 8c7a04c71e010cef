#!/usr/bin/env bash
# Formats the tracked C and C++ sources with clang-format-14 and the repository's
# .clang-format, in place.
#
# Usage: scripts/format.sh [--check] [FILE...]
#   --check  change nothing: list the files that formatting would change, exit 1 if any
#   FILE     only these (default: every tracked .c, .cpp and .h file)
# Environment: CLANG_FORMAT (default clang-format-14; Debian's clang-format-14 package).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format-14}
check=0
files=()
while (($#)); do
  case $1 in
    --check) check=1; shift ;;
    -h|--help) sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "format: unknown option $1" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
command -v "$format" >/dev/null ||
  { echo "format: $format not found (apt-get install clang-format-14, or set CLANG_FORMAT)" >&2; exit 1; }
if ! ((${#files[@]})); then
  mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
fi

if ((check)); then
  changed=0
  for file in "${files[@]}"; do
    if ! "$format" --style=file "$file" | cmp -s - "$file"; then
      echo "$file"
      changed=1
    fi
  done
  exit "$changed"
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 16 "$format" --style=file -i
