#!/usr/bin/env bash
# scripts/check_layers.sh passes on the tree as it is and fails, naming the
# place, on each kind of wrong include put into a copy of the tree.
# Usage: check_layers_test.sh <top folder of the sources>
# The changes to the copy are given as text and run there (eval).
# shellcheck disable=SC2016
set -euo pipefail
src=$(cd "${1:?top folder of the sources}" && pwd)
check=$src/scripts/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of the sources the check reads, outside any git checkout.
cd "$src"
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$src" ]]; then
  git ls-files --cached --others --exclude-standard -z -- '*.h' '*.cpp' 'scripts/layers*.txt'
else
  find . \( -name .git -o -name 'build*' \) -prune -o -type f \
    \( -name '*.h' -o -name '*.cpp' -o -name 'layers*.txt' \) -print0
fi | (mkdir "$work/pristine" && xargs -0 cp --parents -t "$work/pristine")

failures=0
tree=

# run_case <name> <expected: pass or a text the failure prints> <change...>
run_case() {
  local name=$1 expect=$2
  shift 2
  rm -rf "$work/tree"
  cp -r "$work/pristine" "$work/tree"
  tree=$work/tree
  (cd "$tree" && eval "$*")
  local out rc=0
  out=$("$check" "$tree" 2>&1) || rc=$?
  if [[ $expect == pass ]]; then
    if ((rc != 0)); then
      echo "FAIL $name: expected to pass, got:"
      echo "$out"
      failures=$((failures + 1))
      return
    fi
  elif ((rc == 0)) || [[ $out != *"$expect"* ]]; then
    echo "FAIL $name: expected a failure naming: $expect"
    echo "got (exit $rc):"
    echo "$out"
    failures=$((failures + 1))
    return
  fi
  echo "ok   $name"
}

add() { printf '%s\n' "$2" >>"$1"; }

run_case "the tree as it is" pass ":"
run_case "an upward include" \
  'core/small_routines.cpp:' \
  'add core/small_routines.cpp "#include \"mainwindow/ui/tmainform.h\""'
run_case "an upward include reports the rule" \
  '(core may not use program)' \
  'add core/small_routines.h "#include \"program/program.h\""'
run_case "a sibling subsystem" \
  '(links may not use callout)' \
  'add links/link_table.cpp "#include \"callout/phonebook.h\""'
run_case "another subsystem's windows" \
  '(copying/ui may not use callout/ui)' \
  'add copying/ui/copying_ui.cpp "#include \"callout/ui/callout_ui.h\""'
run_case "an include in angle brackets" \
  'reception/report_assembler.cpp:' \
  'add reception/report_assembler.cpp "#include <program/program.h>"'
run_case "an indented include" \
  '(n7 may not use links)' \
  'add n7/digits.cpp "  #  include \"links/link_table.h\""'
run_case "a relative include" \
  '(core may not use mainwindow)' \
  'add core/small_routines.cpp "#include \"../mainwindow/menu_model.h\""'
run_case "a Qt header outside ui/ and qt/" \
  'core/small_routines.cpp:' \
  'add core/small_routines.cpp "#include <QString>"'
run_case "test code from the program" \
  '(tests/support is not a folder' \
  'add core/small_routines.cpp "#include \"tests/support/temp_dir.h\""'
run_case "a folder missing from the table" \
  'folder gadgets is not in scripts/layers.txt' \
  'mkdir gadgets && add gadgets/gadget.h "#include \"core/small_routines.h\""'
run_case "a known line that no longer occurs" \
  'which is no longer a wrong include' \
  'add scripts/layers_known.txt "core/small_routines.cpp: \"program/program.h\""'
run_case "a known include that was removed" \
  'which is no longer a wrong include' \
  'add core/small_routines.cpp "#include \"program/program.h\"" &&
   add scripts/layers_known.txt "core/small_routines.cpp: \"program/program.h\"" &&
   grep -v -F "#include \"program/program.h\"" core/small_routines.cpp >x &&
   mv x core/small_routines.cpp'
run_case "a known include that is still there" pass \
  'add core/small_routines.cpp "#include \"program/program.h\"" &&
   add scripts/layers_known.txt "core/small_routines.cpp: \"program/program.h\"" &&
   add scripts/layers_known.txt "# a comment" && add scripts/layers_known.txt ""'
run_case "a header beside the file, and system headers" pass \
  'add core/small_routines.cpp "#include \"small_routines.h\"" &&
   add core/small_routines.cpp "#include <vector>" &&
   add core/small_routines.cpp "#include <sys/stat.h>"'
run_case "tests, benchmarks and fuzz targets include anything" pass \
  'mkdir -p tests/core bench fuzz &&
   add tests/core/any_test.cpp "#include \"mainwindow/ui/tmainform.h\"" &&
   add bench/any_bench.cpp "#include <QWidget>" &&
   add fuzz/any_fuzz.cpp "#include \"program/program.h\""'

if ((failures)); then
  echo "$failures case(s) failed"
  exit 1
fi
