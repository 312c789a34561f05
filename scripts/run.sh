#!/usr/bin/env bash
# Installs what is missing, builds Quorlen and starts it on its default data
# directory. Arguments are passed on to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++
cmake --build "$top/build/normal" -j "$(nproc)" --target quorlen
exec "$top/build/normal/apps/quorlen/quorlen" "$@"
