#!/usr/bin/env bash
# The folders' direction. A source file may include headers of its own folder
# and of the folders scripts/layers.txt lists for it, nothing else of the
# tree; only files in a ui/ or qt/ folder or under apps/ may include a Qt
# header (<Q...>). Every other include is printed and the check fails.
#
# scripts/layers_known.txt holds the wrong includes that are still there
# ("file: include", the include as written): each passes until the change
# that removes it lands. A line there that no longer names a wrong include
# fails the check too, so the list can only shrink.
#
# tests/, bench/ and fuzz/ may include anything; nothing may include them.
#
# Usage: scripts/check_layers.sh [top folder]   (default: this checkout)
set -euo pipefail
top=$(cd "${1:-$(dirname "$0")/..}" && pwd)
table=$top/scripts/layers.txt
known=$top/scripts/layers_known.txt
cd "$top"

status=0
fail() {
  echo "layers: $*"
  status=1
}

declare -A allowed
while IFS= read -r line || [[ -n $line ]]; do
  line=${line%%#*}
  [[ -z ${line//[[:space:]]/} ]] && continue
  folder=${line%%:*}
  folder=${folder//[[:space:]]/}
  read -ra uses <<<"${line#*:}"
  allowed[$folder]=" ${uses[*]} "
done <"$table"

declare -A pass=()
declare -A seen=()
if [[ -f $known ]]; then
  while IFS= read -r line || [[ -n $line ]]; do
    [[ -z ${line//[[:space:]]/} || $line == \#* ]] || pass[$line]=1
  done <"$known"
fi

# The source files: tracked and new ones (not ignored ones such as build
# trees) in a checkout, every file outside .git and build folders otherwise.
sources() {
  local patterns=('*.h' '*.hh' '*.hpp' '*.hxx' '*.inl' '*.ipp' '*.c' '*.cc' '*.cpp' '*.cxx')
  if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$top" ]]; then
    git ls-files --cached --others --exclude-standard -- "${patterns[@]}"
  else
    local names=()
    for p in "${patterns[@]}"; do names+=(-o -name "$p"); done
    find . \( -name .git -o -name 'build*' \) -prune -o -type f \( "${names[@]:1}" \) -print |
      sed 's|^\./||'
  fi | grep -v -E '^(tests|bench|fuzz)/' | sort -u
}

files=()
while IFS= read -r f; do
  [[ -f $f ]] && files+=("$f")
done < <(sources)

for dir in $(printf '%s\n' "${files[@]}" | sed -E 's|/[^/]*$||; t; s|.*|.|' | sort -u); do
  [[ -n ${allowed[$dir]+x} ]] || fail "folder $dir is not in scripts/layers.txt"
done

qt_folder() { [[ $1 == */ui || $1 == */qt || $1 == apps/* ]]; }

# One include: the file, its line, and the included name as written.
check() {
  local file=$1 at=$2 inc=$3
  local folder=${file%/*} name=${inc:1:-1} dir target
  [[ $file == */* ]] || folder=.
  if [[ $inc == \<Q* ]]; then
    qt_folder "$folder" && return 0
    target="Qt header, only ui/, qt/ and apps/ folders may use Qt"
  else
    if [[ $name == ./* || $name == ../* ]]; then
      name=$(realpath -m --relative-to="$top" "$top/$folder/$name")
    elif [[ $inc == \"* && $name != */* ]]; then
      return 0 # a header beside the file
    fi
    dir=${name%/*}
    [[ $name == */* ]] || dir=.
    if [[ -z ${allowed[$dir]+x} ]]; then
      # <...> names outside the tree are system and library headers.
      [[ $inc == \<* && $dir != tests* && $dir != bench* && $dir != fuzz* ]] && return 0
      target="$dir is not a folder of scripts/layers.txt"
    else
      [[ $dir == "$folder" ]] && return 0
      [[ ${allowed[$folder]-} == *" * "* || ${allowed[$folder]-} == *" $dir "* ]] && return 0
      target="$folder may not use $dir"
    fi
  fi
  if [[ -n ${pass["$file: $inc"]+x} ]]; then
    seen["$file: $inc"]=1
    return 0
  fi
  fail "$file:$at includes $inc ($target)"
}

count=0
if ((${#files[@]})); then
  while IFS=: read -r file at inc; do
    check "$file" "$at" "$inc"
    count=$((count + 1))
  done < <(printf '%s\0' "${files[@]}" |
    xargs -0 grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' |
    sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"][^>"]*[>"]).*/\1:\2:\3/')
fi

for k in "${!pass[@]}"; do
  [[ -n ${seen[$k]+x} ]] ||
    fail "scripts/layers_known.txt lists \"$k\", which is no longer a wrong include: remove the line"
done

if ((status == 0)); then
  echo "layers: ${#files[@]} files, $count includes, ${#pass[@]} known wrong includes left"
fi
exit $status
