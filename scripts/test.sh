#!/usr/bin/env bash
# Builds twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in
# both; the plain build is also packaged, and the package installed, used and purged. A third build
# with ThreadSanitizer runs the tests of the embedding worker. Then the crash test runs its many
# trials, and the libFuzzer targets a bounded time each (clang).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs=$(nproc)
# CI turns warnings into errors; a local run only shows them.
werror=()
[ "${CI:-}" = true ] && werror=(-DTAVO_WERROR=ON)

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}"
ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package of that same tree (not built again), installed once as a user would, used
# end to end and purged.
start=$SECONDS
TAVO_DEB_XZ_LEVEL=1 scripts/package.sh build
echo "packaged in $((SECONDS - start)) s"
tavo/tests/package_test.sh build
# The crash test kills a child at random moments of its flushes; more trials than ctest's.
TAVO_CRASH_TRIALS="${TAVO_CRASH_TRIALS:-100}" build/tavocore/tests/tavocore_tests \
    --gtest_filter='CrashConsistency.*'

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVO_SANITIZE=address,undefined -DTAVO_BUILD_BENCH=OFF "${werror[@]}"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The embedding worker is the one place where two threads meet; ThreadSanitizer checks it.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DTAVO_SANITIZE=thread -DTAVO_BUILD_BENCH=OFF \
    -DTAVO_BUILD_FRONTEND=OFF "${werror[@]}"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R Embedding

# Every text entry point under libFuzzer, ASan and UBSan, a bounded time per target.
scripts/fuzz.sh "${TAVO_FUZZ_SECONDS:-20}"
