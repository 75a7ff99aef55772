#!/usr/bin/env bash
# Builds and runs tavo-cli with the given arguments, e.g. scripts/run.sh nihao
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
exec "$root/build/tavocore/tavo-cli" "$@"
