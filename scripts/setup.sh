#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when
# they are missing. Sourced by test.sh and run.sh. dpkg-dev and file serve the
# package build (dpkg-shlibdeps); xvfb and openbox (a window manager that keeps
# dialogs above their main window) serve the test in a real X server, x11-utils
# reads its stacking order, xdotool moves and clicks the pointer there.

roombridge_packages=(
    cmake ninja-build g++ pkg-config libsystemd-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev
    fonts-wqy-microhei fonts-noto-color-emoji
    clang-format
    dpkg-dev file
    xvfb openbox x11-utils xdotool
)

# Only for scripts/fuzz.sh: clang and its libFuzzer and sanitizer runtimes.
roombridge_fuzz_packages=(clang libclang-rt-dev)

# Only for scripts/test-systemd.sh: builds the Debian root file system it boots.
roombridge_systemd_test_packages=(debootstrap)

# Installs the packages named (default: those of the build and the tests).
roombridge_install_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${roombridge_packages[@]}")
    local missing=()
    local p
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Installing packages needs root, and sudo is not installed: run this as root" \
                "(su -c '$0'), or install sudo first (su -c 'apt-get install sudo')." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}
