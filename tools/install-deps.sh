#!/usr/bin/env bash
# Installs with apt-get whatever the build, the tests and the demo need and
# the machine lacks. Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    qt6-base-dev libgl-dev
    libgtest-dev libgmock-dev
    python3
    fonts-dejavu-core
    clang-format
    dbus-daemon
    # The end-to-end tests print the thread stacks of a copy that stops answering.
    gdb
    # FuzzedDataProvider.h, for the fuzz targets' corpus replay in every build.
    libclang-rt-14-dev
)
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang)
fi
# make package checks the .deb it builds.
if [ "${1:-}" = "--package" ]; then
    packages+=(lintian dpkg-dev file)
fi
if [ "${1:-}" = "--tidy" ]; then
    packages+=(clang-tidy)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
