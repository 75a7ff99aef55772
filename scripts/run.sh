#!/usr/bin/env bash
# Builds tavo-cli (and the seed database it starts from) and runs it with the given arguments,
# e.g. scripts/run.sh nihao
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" --target tavo-cli >/dev/null
exec "$dir/tavocore/tavo-cli" "$@"
