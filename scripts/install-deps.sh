#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Does nothing when they are present.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libsqlite3-dev libxxhash-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libxcb1-dev libxcb-ewmh-dev libxcb-randr0-dev libxcb-res0-dev libatspi2.0-dev
    fonts-dejavu-core fonts-wqy-microhei xvfb
    libicu-dev libglib2.0-dev libibus-1.0-dev libopencc-dev
    python3 qt6-base-dev
    ibus dbus dbus-daemon xdotool libgtk-3-dev ibus-gtk3 at-spi2-core gsettings-desktop-schemas
    sway wtype
    dpkg-dev lintian appstream patchelf
    clang libclang-rt-14-dev
    libfcitx5core-dev libfcitx5config-dev libfcitx5utils-dev fcitx5
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
