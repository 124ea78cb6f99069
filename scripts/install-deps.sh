#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail
pkgs=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtdeclarative5-dev qtquickcontrols2-5-dev qtmultimedia5-dev
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
    qml-module-qtquick-controls2 qml-module-qtqml-models2
    qtkeychain-qt5-dev libsecret-1-0 python3
    zlib1g-dev libssl-dev openssl
    libcpp-httplib-dev gnubg
    tzdata
    lame
    # One compiler for the run and the tests (scripts/build-flags.sh).
    clang lld
    # The client's sounds play through Qt Multimedia's GStreamer back end.
    libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)
if [ "${1:-}" = "--tests" ]; then
    # llvm-14 brings llvm-symbolizer, which the sanitizers' reports need; xvfb-run (xvfb, xauth)
    # shows the pages in a real window.
    pkgs+=(libbenchmark-dev libclang-rt-14-dev llvm-14 python3 python3-crcmod gnubg
           dbus gnome-keyring libsecret-tools libxml2-utils locales xvfb xauth)
fi
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    # Through env, so that sudo does not drop it and debconf never asks.
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
