#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it
# with the repository's .clang-format, and names the places. Fix with
#   git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i
#
# Usage: scripts/check_format.sh [top folder]   (default: this checkout)
set -euo pipefail
top=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$top"
format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $format ]]; then
  echo "format: clang-format-14 is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # New files too: a file not yet added is checked before it is committed.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 "$format" --dry-run -Werror; then
  echo "format: the files above are not clang-formatted" >&2
  exit 1
fi
