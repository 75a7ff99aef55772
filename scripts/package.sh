#!/usr/bin/env bash
# package.sh [build dir] [output dir]: the Debian packages of a build tree that is already built
# (by default build/, the plain build CI tests), without building again.
#   tavo             the programs, the engine library, the seed database and vectors, the IBus
#                    component, icon, desktop entry, man pages and AppStream metainfo
#   libtavocore-dev  the C header, tavocore.pc and the link the linker uses
#   tavo-fcitx5      the fcitx5 add-on and its configuration files, where the tree built it
# Users install one file, `apt install ./tavo_<version>_<arch>.deb`; the engine has no other user
# yet, so it travels with the input method instead of in a library package of its own.
#
# The tree is installed with DESTDIR and prefix /usr (stripped), split into the two packages,
# their library dependencies found by dpkg-shlibdeps and their control files written by
# dpkg-gencontrol from debian/; dpkg-deb builds them and lintian must find no error. The
# packages go to <output dir> (default <build dir>/packages); their paths are printed.
# TAVO_DEB_XZ_LEVEL sets the compression (6, dpkg's default, unless told): CI takes 1, which
# compresses the 34 MB in a few seconds instead of half a minute, for a package 2 MB larger.
# TAVO_MAINTAINER ("Name <address>") replaces debian/control's placeholder maintainer.
set -euo pipefail
xz_level="${TAVO_DEB_XZ_LEVEL:-6}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="${2:-$build/packages}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/tavo_*.deb "$out"/libtavocore-dev_*.deb "$out"/tavo-fcitx5_*.deb

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
project_version="$(cached CMAKE_PROJECT_VERSION)"
homepage="$(cached CMAKE_PROJECT_HOMEPAGE_URL)"
licence="$(cached TAVO_LICENSE)"
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
if [ "${version%-*}" != "$project_version" ]; then
    echo "package.sh: debian/changelog is at $version, the build at $project_version" >&2
    exit 1
fi
# The copyright file says the same about tavo's own files as the installed texts do.
if ! grep -A3 '^Files: \*$' "$root/debian/copyright" | grep -qx "License: $licence"; then
    echo "package.sh: debian/copyright does not give tavo's own files the licence $licence" >&2
    exit 1
fi

# dpkg's tools work in a folder shaped like a source package's: debian/control, debian/changelog
# and one folder per package under debian/.
work="$build/package"
rm -rf "$work"
mkdir -p "$work/debian"
cp "$root/debian/control" "$root/debian/changelog" "$work/debian/"
cd "$work"
stage=debian/tmp
DESTDIR="$work/$stage" cmake --install "$build" --prefix /usr >/dev/null
# As Debian's own tools strip: no debugging symbols and no compiler notes.
find "$stage" -type f \( -path '*/bin/*' -o -name '*.so.*' -o -path '*/fcitx5/*.so' \) \
    -exec strip --strip-unneeded \
    --remove-section=.comment --remove-section=.note {} +

# Files of a package are the package manager's to remove: the list the uninstaller would remove
# by hand goes, and the package's name takes its place, so that the uninstaller says how to
# remove the package instead.
rm "$stage/usr/share/tavo/install_manifest.txt"
echo tavo >"$stage/usr/share/tavo/package-name"
gzip -9n "$stage"/usr/share/man/man1/*.1

# Moves files of the staging folder to a package's folder, keeping their paths.
take() {
    local package="$1" path
    shift
    for path in "$@"; do
        mkdir -p "debian/$package/$(dirname "$path")"
        mv "$stage/$path" "debian/$package/$path"
    done
}
libdir="$(cd "$stage" && dirname "$(find usr -name libtavocore.so.0)")"
take libtavocore-dev usr/include/tavocore.h "$libdir/libtavocore.so" "$libdir/pkgconfig/tavocore.pc"
packages=(tavo libtavocore-dev)
# The add-on goes where fcitx5 looks for add-ons; an install for /usr/local also leaves a copy
# under the prefix's own library folder, for an fcitx5 told about it, which the package needs not.
addon=""
mapfile -t addons < <(cd "$stage" && find usr -path '*/fcitx5/libtavo.so' | sort)
if [ ${#addons[@]} -gt 0 ]; then
    addon="$(pkg-config --variable=libdir Fcitx5Core)/fcitx5/libtavo.so"
    addon="${addon#/}"
    if [ ! -f "$stage/$addon" ]; then
        mkdir -p "$stage/$(dirname "$addon")"
        mv "$stage/${addons[0]}" "$stage/$addon"
    fi
    for copy in "${addons[@]}"; do
        [ "$copy" = "$addon" ] || rm -f "$stage/$copy"
    done
    # The tree was configured for /usr/local, whose library folder its search path names; the
    # package's engine is in the loader's own folders, so the add-on needs no search path at all.
    patchelf --remove-rpath "$stage/$addon"
    take tavo-fcitx5 "$addon" usr/share/fcitx5/addon/tavo.conf usr/share/fcitx5/inputmethod/tavo.conf
    packages+=(tavo-fcitx5)
fi
find "$stage" -type d -empty -delete
mv "$stage" debian/tavo

# Files dated by the changelog, so that the same tree gives the same packages.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l debian/changelog -S Timestamp)"
export SOURCE_DATE_EPOCH
for package in "${packages[@]}"; do
    doc="debian/$package/usr/share/doc/$package"
    mkdir -p "$doc" "debian/$package/DEBIAN"
    cp "$root/debian/copyright" "$doc/copyright"
    gzip -9nc debian/changelog >"$doc/changelog.Debian.gz"
done

# The engine library: other packages built against it depend on this one, and the loader's cache
# is refreshed when it comes and goes.
soversion="$(basename "$(readlink -f "debian/tavo/$libdir/libtavocore.so.0")")"
echo "libtavocore 0 tavo (>= $project_version)" >debian/tavo/DEBIAN/shlibs
echo "activate-noawait ldconfig" >debian/tavo/DEBIAN/triggers
for package in "${packages[@]}"; do
    mkdir -p "debian/$package/usr/share/lintian/overrides"
    cat >"debian/$package/usr/share/lintian/overrides/$package" <<EOF
# Built by the project, not uploaded to Debian: there is no bug the first version closes.
$package: initial-upload-closes-no-bugs
EOF
done
cat >>debian/tavo/usr/share/lintian/overrides/tavo <<EOF
# The engine has one user, the input method, and travels with it so that users install one file.
tavo: package-name-doesnt-match-sonames libtavocore0
EOF

# Dependencies: the libraries the programs and the engine link, found in the installed files
# (the engine itself is in the package: no dependency on tavo).
mapfile -t elf < <(find debian/tavo -type f \( -path '*/bin/*' -o -name "$soversion" \) | sort)
dpkg-shlibdeps -Tdebian/tavo.substvars -xtavo "${elf[@]}"
# The add-on links the engine of the tavo package, whose shlibs file says so.
[ -n "$addon" ] && dpkg-shlibdeps -Tdebian/tavo-fcitx5.substvars "debian/tavo-fcitx5/$addon"
fields=(-DHomepage="$homepage")
[ -n "${TAVO_MAINTAINER:-}" ] && fields+=(-DMaintainer="$TAVO_MAINTAINER")

for package in "${packages[@]}"; do
    dir="debian/$package"
    find "$dir" -type d -exec chmod 0755 {} +
    find "$dir" -type f ! -path "$dir/DEBIAN/*" ! -perm /111 -exec chmod 0644 {} +
    # A shared library is mapped, not run.
    find "$dir" -type f -name 'libtavocore.so.*' -exec chmod 0644 {} +
    substvars=()
    [ -f "debian/$package.substvars" ] && substvars=("-Tdebian/$package.substvars")
    dpkg-gencontrol -p"$package" -P"$dir" "${substvars[@]}" "${fields[@]}"
    (cd "$dir" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
        xargs -0 md5sum >DEBIAN/md5sums)
    chmod 0644 "$dir"/DEBIAN/*
    dpkg-deb --root-owner-group -Zxz -z"$xz_level" --build "$dir" "$out" >/dev/null
done

arch="$(dpkg --print-architecture)"
debs=()
for package in "${packages[@]}"; do debs+=("$out/${package}_${version}_$arch.deb"); done
lintian --fail-on error --allow-root "${debs[@]}"
for deb in "${debs[@]}"; do
    echo "$deb ($(du -k "$deb" | cut -f1) KiB)"
done
