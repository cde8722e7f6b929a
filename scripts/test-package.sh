#!/usr/bin/env bash
# The Debian package on this machine, end to end: builds it (release build),
# installs it with apt-get, starts the installed service and sees its first frame
# on a pseudo-terminal linked as its serial port, upgrades to a rebuilt package
# (next Debian revision) and finds Save.KP42 and an edited system.ini unchanged,
# removes the package and finds them still there, and finally purges it.
#
#   scripts/test-package.sh [BUILD_DIR]        default: build/release
#
# Needs root. Skipped (status 77) without root or apt-get, and when this machine
# has a roombridge installation of its own, which it never touches. Without
# systemd as PID 1 (containers, CI) the installed program is started the way the
# unit would start it: as the unit's user and groups, with its environment and
# folder (setpriv, no login session).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

say() { echo "test-package: $*"; }
skip() { say "SKIPPED: $*"; exit 77; }
fail() { say "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root (it installs a package and creates a system user)"
command -v apt-get >/dev/null || skip "no apt-get on this machine"
# After a purge dpkg may still list the package as "unknown ok not-installed".
status=$(dpkg-query -W -f='${Status}' roombridge 2>/dev/null || true)
if [ -n "$status" ] && [[ "$status" != *" not-installed" ]]; then
    skip "roombridge is installed on this machine; its installation is left alone"
fi
[ ! -e /var/lib/roombridge ] || skip "/var/lib/roombridge exists; its settings are left alone"

settings=/var/lib/roombridge
work=$(mktemp -d)
line_pid=
service_pid=
cleanup() {
    stop_service
    [ -z "$line_pid" ] || { kill "$line_pid" 2>/dev/null; wait "$line_pid" 2>/dev/null; } || true
    say "cleaning up: apt-get purge roombridge"
    apt-get purge -y -qq roombridge >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

with_systemd=false
[ -d /run/systemd/system ] && with_systemd=true

build_package() { # $1: Debian revision; prints the package's path
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DROOMBRIDGE_PACKAGE_RELEASE="$1" >/dev/null
    nice -n 10 cmake --build "$build" --target roombridge controller-sim cashier-sim demo-folder \
        >"$work/build-$1.log" || { cat "$work/build-$1.log"; fail "release build"; }
    (cd "$build" && cpack -G DEB -B "$work/deb-$1") >"$work/cpack-$1.log" 2>&1 ||
        { cat "$work/cpack-$1.log"; fail "cpack"; }
    ls "$work/deb-$1"/roombridge_*.deb
}

apt_install() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$1" \
        >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install $1"; }
}

unit_value() { sed -n "s/^$1=//p" /usr/lib/systemd/system/roombridge.service; }

start_service() {
    if $with_systemd; then
        systemctl start roombridge.service
        return
    fi
    local user environment=() value
    user=$(unit_value User)
    while IFS= read -r value; do environment+=("$value"); done < <(unit_value Environment)
    # What systemd gives a service of a user besides the unit's own variables.
    environment+=("HOME=$(getent passwd "$user" | cut -d: -f6)" "USER=$user" "LOGNAME=$user"
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")
    (cd "$(unit_value WorkingDirectory)" && exec setpriv --reuid="$user" --regid="$(unit_value Group)" \
        --init-groups -- env -i "${environment[@]}" $(unit_value ExecStart)) &
    service_pid=$!
}

stop_service() {
    if $with_systemd; then
        systemctl stop roombridge.service 2>/dev/null || true
    elif [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
        service_pid=
    fi
}

# Waits up to $2 seconds for a line matching $1 in the line log.
wait_for_line() {
    local tries=$(($2 * 10))
    while ! grep -aq "$1" "$work/line.log" 2>/dev/null; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

first_frame_of_the_service() {
    : >"$work/line.log"
    start_service
    wait_for_line ' rx AA 55 78 7A ' 60 || { cat "$work/line.log"; fail "no frame on the line"; }
    say "the service's first frame: $(grep -a -m1 ' rx ' "$work/line.log")"
    stop_service
}

settings_sums() { sha256sum "$settings/Save.KP42" "$settings/system.ini"; }

say "building the package (release build in $build)"
first=$(build_package 1)
say "installing $(basename "$first")"
apt_install "$first"
for file in /usr/bin/roombridge /usr/bin/controller-sim /usr/bin/cashier-sim \
    /usr/lib/systemd/system/roombridge.service /etc/xdg/autostart/roombridge.desktop \
    /usr/share/applications/roombridge.desktop /usr/share/roombridge/system.ini \
    /usr/share/icons/hicolor/scalable/apps/roombridge.svg; do
    [ -e "$file" ] || fail "$file is not installed"
done
id -nG roombridge | grep -qw dialout || fail "the service user is not in group dialout"
[ "$(stat -c %U "$settings")" = roombridge ] || fail "$settings does not belong to the service user"
say "Depends: $(dpkg-query -W -f='${Depends}' roombridge)"

# The service's settings: port 1, written by the project's own parameter-file code,
# and state names edited by the installer.
"$build/demo-folder" "$work/settings"
install -o roombridge -g roombridge -m 0640 "$work/settings/Save.KP42" "$settings/Save.KP42"
printf '房态01=本店空闲\n房态02=本店开台\n' >"$settings/system.ini"
chown roombridge:roombridge "$settings/system.ini"
# The line: the installed controller simulator, as the service user so that the
# service may open its pseudo-terminal, linked as COM1 in the settings folder.
# Appending, so that the log can be emptied while it writes.
setpriv --reuid=roombridge --regid=roombridge --init-groups -- \
    /usr/bin/controller-sim --link "$settings/COM1" >>"$work/line.log" &
line_pid=$!
wait_for_line '^listening' 10 || fail "controller-sim did not start"

if $with_systemd; then
    say "systemd runs: starting roombridge.service with systemctl"
else
    say "systemd is not PID 1 here: the installed program is started as the unit would start it" \
        "(user $(unit_value User), $(unit_value Environment | tr '\n' ' ')in $(unit_value WorkingDirectory));" \
        "SKIPPED: systemctl start, Restart=on-failure, StateDirectory="
fi
first_frame_of_the_service
before=$(settings_sums)

say "building and installing the upgrade"
second=$(build_package 2)
apt_install "$second"
[ "$(dpkg-query -W -f='${Version}' roombridge)" = "$(dpkg-deb -f "$second" Version)" ] ||
    fail "the upgrade did not install"
[ "$(settings_sums)" = "$before" ] || fail "the upgrade changed Save.KP42 or system.ini"
say "upgraded to $(basename "$second"); Save.KP42 and system.ini unchanged"
first_frame_of_the_service

say "removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq roombridge >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get remove"; }
[ ! -e /usr/bin/roombridge ] || fail "the program is still installed"
[ "$(settings_sums)" = "$before" ] || fail "the removal changed Save.KP42 or system.ini"
say "removed; Save.KP42 and system.ini kept"
say "PASSED"
