#!/usr/bin/env bash
# package_test.sh <build dir> [packages dir]: installs the packages scripts/package.sh made
# (<build dir>/packages by default) as a user would, with `apt-get install ./….deb` (once), uses
# the installed input method end to end, and purges the packages again, after which none of their
# files may remain. Needs root and changes the system for its duration: it refuses to run where
# tavo is installed already, and purges what it installed whatever happens. Without root it says
# so and stops (in CI that is a failure).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
packages="$(cd "${2:-$build/packages}" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
    echo "package_test.sh: installing a package needs root; not run"
    [ "${CI:-}" = true ] && exit 1
    exit 0
fi
names=(tavo libtavocore-dev)
# The fcitx5 add-on's package, where the tree built the add-on.
compgen -G "$packages/tavo-fcitx5_*.deb" >/dev/null && names+=(tavo-fcitx5)
# installed, config-files, not-installed, …; nothing for a package dpkg never heard of.
state() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true; }
for name in "${names[@]}"; do
    if [ -n "$(state "$name")" ] && [ "$(state "$name")" != not-installed ]; then
        echo "package_test.sh: $name is installed already; the test would remove it" >&2
        exit 1
    fi
done
debs=()
for name in "${names[@]}"; do
    found=("$packages/${name}_"*.deb)
    [ -f "${found[0]}" ] || { echo "package_test.sh: no ${name}_*.deb in $packages" >&2; exit 1; }
    debs+=("${found[0]}")
done

tmp="$(mktemp -d /tmp/tavo-package-test-XXXXXX)"
purge() {
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${names[@]}" >"$tmp/purge.log" 2>&1
}
cleanup() {
    local status=$?
    for name in "${names[@]}"; do
        if [ -n "$(state "$name")" ] && [ "$(state "$name")" != not-installed ]; then
            purge || cat "$tmp/purge.log"
            break
        fi
    done
    rm -rf "$tmp"
    exit $status
}
trap cleanup EXIT
fail() {
    echo "package_test.sh: $*" >&2
    exit 1
}

# Without the recommended extras, which would stay behind: what the packages need is installed
# already where the project builds, and stays on a fresh machine as apt leaves any dependency.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${debs[@]}" \
    >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "apt-get install failed"; }
dpkg-query -L "${names[@]}" | sort -u >"$tmp/files"
echo "installed $(grep -c . "$tmp/files") paths of ${names[*]}"

# A private user: own home and XDG folders, and no loader variables at all.
mkdir -p "$tmp/home"
as_user=(env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data"
    XDG_CONFIG_HOME="$tmp/home/config" XDG_STATE_HOME="$tmp/home/state"
    XDG_CACHE_HOME="$tmp/home/cache")

typed="$(printf 'nihao\n' | "${as_user[@]}" /usr/bin/tavo --pipe --no-learn)"
[ "$typed" = "你好" ] || fail "tavo --pipe typed '$typed'"
# Programs that link the engine without a run path find it through the loader's cache. The
# listing is read whole: `grep -q` would leave at the first match, and the writer's broken pipe
# would fail the line under pipefail.
cache="$(ldconfig -p)"
grep -q 'libtavocore\.so\.0 ' <<<"$cache" || fail "the loader's cache lacks libtavocore.so.0"
# shellcheck disable=SC2046 # pkg-config's flags are words
cc -std=c11 -Wall -Werror "$root/tavocore/tests/c_api_smoke.c" $(pkg-config --cflags --libs tavocore) \
    -o "$tmp/c_api_smoke" || fail "a C program does not build against libtavocore-dev"
"${as_user[@]}" "$tmp/c_api_smoke" || fail "a C program linked to the installed engine failed"

for page in tavo tavo-cli quendel tavo-train-ranker; do
    [ -f "/usr/share/man/man1/$page.1.gz" ] || fail "no man page for $page"
done
appstreamcli validate --no-net /usr/share/metainfo/com.tavo.inputmethod.tavo.metainfo.xml >/dev/null ||
    fail "the installed AppStream metainfo does not validate"
grep -q '<exec>/usr/bin/tavo --ibus</exec>' /usr/share/ibus/component/tavo.xml ||
    fail "the component does not start /usr/bin/tavo"
# The in-app uninstaller learns that the package manager owns the files, and has no list of
# files to remove by hand.
[ "$(cat /usr/share/tavo/package-name)" = tavo ] || fail "no package name for the uninstaller"
[ ! -e /usr/share/tavo/install_manifest.txt ] || fail "the package ships an install manifest"

# fcitx5 finds the add-on in its own folders, and the add-on finds the engine.
if [[ " ${names[*]} " == *" tavo-fcitx5 "* ]]; then
    for conf in /usr/share/fcitx5/addon/tavo.conf /usr/share/fcitx5/inputmethod/tavo.conf; do
        [ -f "$conf" ] || fail "no $conf"
    done
    addon="$(dpkg-query -L tavo-fcitx5 | grep '/fcitx5/libtavo\.so$')"
    [ -n "$addon" ] || fail "the fcitx5 package has no add-on library"
    libraries="$(ldd "$addon")"
    ! grep -q 'not found' <<<"$libraries" || fail "the fcitx5 add-on misses a library: $libraries"
fi

# The desktop session's view: the daemon reads its own component folder.
TAVO_INSTALLED_PREFIX=/usr "$build/tavo/tests/tavo_installed_tests" >"$tmp/session.log" 2>&1 ||
    { cat "$tmp/session.log"; fail "the installed engine failed in an IBus session"; }
grep -E '^\[  (PASSED|SKIPPED|FAILED) ' "$tmp/session.log"
if grep -q '^\[  SKIPPED ' "$tmp/session.log"; then fail "the IBus session was skipped"; fi

purge || { cat "$tmp/purge.log"; fail "apt-get purge failed"; }
for name in "${names[@]}"; do
    if [ -n "$(state "$name")" ] && [ "$(state "$name")" != not-installed ]; then
        fail "$name is still known to dpkg after the purge"
    fi
done
# Every path of the packages is gone, except folders that other packages own too.
left=()
while IFS= read -r path; do
    [ "$path" = /. ] && continue
    if [ -e "$path" ] || [ -L "$path" ]; then
        if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
            continue
        fi
        left+=("$path")
    fi
done <"$tmp/files"
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
echo "purged: no file of ${names[*]} is left"
