#!/usr/bin/env bash
# Builds tavo (and the seed database it starts from), build messages on stderr, and runs it with
# the given arguments:
# scripts/run.sh             type Chinese in the terminal (Ctrl-D ends; the text goes to stdout)
# scripts/run.sh --pipe      convert the lines of standard input
# scripts/run.sh --help      keys and options
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$dir" --target tavo >&2
exec "$dir/tavo/tavo" "$@"
