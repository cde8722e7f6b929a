#!/usr/bin/env bash
# The Debian package under a real systemd: a Debian 12 root file system (minbase
# and systemd, built once with debootstrap and cached) is booted with its systemd
# as PID 1 of a private PID and mount namespace; the package is installed there
# and the service checked as an installer meets it:
#
#   start: ready, and frames on a pseudo-terminal (group dialout, mode 660) linked
#   as /var/lib/roombridge/COM1; the status line; SIGKILL: restarted; SIGSTOP:
#   restarted by the watchdog, frames again; a change of settings made in the
#   windows (on an X server of this script's, through a drop-in of the run's
#   own) followed by `systemctl stop`: in Save.KP42; the pseudo-terminal gone: the port's
#   warning in `journalctl -p warning`; the sandbox's exposure score; the modes of
#   the settings folder and the files the service makes; a purge forgets that the
#   service was enabled.
#
#   scripts/test-systemd.sh [BUILD_DIR]        default: build/release
#
# Needs root and the apt registry (for the first root file system, cached in
# $ROOMBRIDGE_SYSTEMD_CACHE, default /var/cache/roombridge-systemd-test); skipped
# (status 77) otherwise. The check made in the windows needs Xvfb, openbox,
# xdotool and xprop (scripts/setup.sh installs them); without them that check
# alone is skipped. Leaves no mount and no process behind: the mounts live only
# in the namespace, the namespace's PID 1 is killed at the end, and so are the
# X server and its window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cache=${ROOMBRIDGE_SYSTEMD_CACHE:-/var/cache/roombridge-systemd-test}
base=$cache/bookworm
cashier_address=127.0.22.1

say() { echo "test-systemd: $*"; }
skip() { say "SKIPPED: $*"; exit 77; }
fail() { say "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root (it boots systemd in a namespace of its own); run: sudo $0"
for tool in unshare nsenter pivot_root; do
    command -v $tool >/dev/null || skip "no $tool on this machine"
done
unshare -p -m -f -- true 2>/dev/null ||
    skip "this machine does not let a process make PID and mount namespaces (a container without the privilege)"
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror=${mirror:-http://deb.debian.org/debian}
mirror_host=$(echo "$mirror" | sed -E 's|^[a-z]+://([^/:]+).*|\1|')
registry_reachable() { timeout 10 bash -c "exec 3<>/dev/tcp/$mirror_host/80" 2>/dev/null; }
if [ ! -f "$base/.complete" ]; then
    registry_reachable || skip "the apt registry $mirror cannot be reached (needed once for the root file system)"
fi

started=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/roombridge-systemd.XXXXXX")
tag=roombridge-systemd-test-$$
namespace_pid=
pid1=
cashier_pid=
xvfb_pid=
window_manager_pid=
display=
cgroups=()

cleanup() {
    set +e
    if [ -n "$pid1" ]; then
        # PID 1 of the namespace going takes every process of the namespace with it,
        # and the namespace's mounts with them.
        kill -KILL "$pid1" 2>/dev/null
    fi
    [ -z "$namespace_pid" ] || wait "$namespace_pid" 2>/dev/null
    [ -z "$cashier_pid" ] || { kill "$cashier_pid" 2>/dev/null; wait "$cashier_pid" 2>/dev/null; }
    stop_x
    remove_cgroups
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

# --- the root file system, cached -------------------------------------------------

build_package() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
    nice -n 10 cmake --build "$build" --target roombridge controller-sim cashier-sim demo-folder \
        >"$work/build.log" || { cat "$work/build.log"; fail "release build"; }
    (cd "$build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack"; }
    ls "$work/deb"/roombridge_*.deb
}

# Runs a command in $base with /proc and /dev, in a mount namespace of its own so
# that no mount outlives it.
in_base() {
    unshare -m -- bash -c 'set -e; mount --make-rprivate /
        mount -t proc proc "$0/proc"; mount --rbind /dev "$0/dev"
        exec chroot "$0" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive "$@"' "$base" "$@"
}

# debootstrap once; the package's dependencies are added whenever they change, so
# that a run installs the package itself without the network.
prepare_base() {
    local depends
    depends=$(dpkg-deb -f "$1" Depends)
    if [ ! -f "$base/.complete" ]; then
        bash -c 'source scripts/setup.sh && roombridge_install_packages "${roombridge_systemd_test_packages[@]}"'
        say "building the Debian 12 root file system in $base (debootstrap, once)"
        rm -rf "$base"
        mkdir -p "$cache"
        debootstrap --variant=minbase --include=systemd,systemd-sysv bookworm "$base" "$mirror" \
            >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; fail "debootstrap"; }
        touch "$base/.complete"
    fi
    if [ "$(cat "$base/.roombridge-depends" 2>/dev/null)" != "$depends" ]; then
        registry_reachable || fail "the package's dependencies changed and $mirror cannot be reached"
        say "installing the package's dependencies into the root file system"
        { in_base apt-get update -qq && in_base apt-get satisfy -y -qq --no-install-recommends "$depends" &&
            in_base apt-get clean; } >"$work/satisfy.log" 2>&1 || { tail -20 "$work/satisfy.log"; fail "apt-get satisfy"; }
        echo "$depends" >"$base/.roombridge-depends"
    fi
}

# --- the namespace --------------------------------------------------------------

# The processes of the namespace go into cgroups of their own below ours, so that
# systemd builds its tree there and cleanup removes all of it.
remove_cgroups() {
    local dir tries
    for dir in "${cgroups[@]}"; do
        for tries in 1 2 3 4 5 6 7 8 9 10; do
            [ -d "$dir" ] || break
            find "$dir" -depth -type d -exec rmdir {} + 2>/dev/null
            [ -d "$dir" ] && sleep 0.2
        done
        [ ! -d "$dir" ] || say "could not remove the cgroup $dir"
    done
}

make_cgroups() {
    local id controllers path dir
    while IFS=: read -r id controllers path; do
        case "$controllers" in
        "") [ -e /sys/fs/cgroup/cgroup.controllers ] && dir=/sys/fs/cgroup || dir=/sys/fs/cgroup/unified ;;
        name=systemd) dir=/sys/fs/cgroup/systemd ;;
        cpuset) continue ;; # an empty cpuset takes no process, and systemd leaves it alone
        *) dir=/sys/fs/cgroup/$controllers ;;
        esac
        dir=$dir${path%/}/$tag
        [ -d "$(dirname "$dir")" ] && mkdir "$dir" 2>/dev/null && cgroups+=("$dir")
    done </proc/self/cgroup
}

boot() {
    mkdir -p "$work/upper/etc/systemd/system" "$work/overlay-work" "$work/root"
    # /dev is the host's: no getty of the namespace may take a terminal of the host.
    local unit
    for unit in getty.target console-getty.service serial-getty@.service container-getty@.service; do
        ln -s /dev/null "$work/upper/etc/systemd/system/$unit"
    done
    make_cgroups
    # The new root is an overlay on the cached one, so the run changes nothing there.
    unshare -p -m -f -- bash -c 'set -e
        base=$1; shift
        for dir in "$@"; do echo $$ >"$dir/cgroup.procs"; done
        mount --make-rprivate /
        mount -t overlay overlay -o "lowerdir=$base,upperdir=$0/upper,workdir=$0/overlay-work" "$0/root"
        cd "$0/root"
        mount -t proc proc proc
        mount --rbind /sys sys
        mount --rbind /dev dev
        mount -t tmpfs -o mode=755 tmpfs run
        mount -t tmpfs -o mode=1777 tmpfs tmp
        mkdir -p .old-root
        pivot_root . .old-root
        umount -l /.old-root
        exec env -i container=other /lib/systemd/systemd --show-status=false --log-target=journal' "$work" "$base" "${cgroups[@]}" \
        >"$work/systemd.log" 2>&1 &
    namespace_pid=$!
    local tries=100
    while [ -z "$pid1" ]; do
        pid1=$(ps -o pid= --ppid "$namespace_pid" | tr -d ' ' || true)
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "the namespace did not start: $(cat "$work/systemd.log")"
        sleep 0.1
    done
    tries=300
    local state=
    while :; do
        state=$(in_root systemctl is-system-running 2>/dev/null || true)
        case "$state" in running | degraded) break ;; esac
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "systemd did not come up (state '$state'): $(tail -20 "$work/systemd.log")"
        sleep 0.1
    done
    say "systemd runs as PID 1 of the namespace (host PID $pid1), system $state"
}

in_root() {
    nsenter -t "$pid1" -p -m -r -w -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

show() { in_root systemctl show -p "$1" --value roombridge.service; }

# Waits up to $2 seconds until the shell condition $1 holds.
wait_until() {
    local tries=$(($2 * 10))
    until eval "$1"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

frames() { in_root journalctl -u rb-line -o cat --no-pager | grep -ac ' rx AA 55 78 7A ' || true; }

# Waits for a frame after those counted in $1.
new_frame() { wait_until "[ \$(frames) -gt $1 ]" "$2"; }

restarted() { # $1: the old main PID
    [ "$(show MainPID)" != "$1" ] && [ "$(show MainPID)" != 0 ] && [ "$(show ActiveState)" = active ]
}

# --- the windows, on an X server of this script's --------------------------------

x_tools=(Xvfb openbox xdotool xprop)

missing_x_tools() {
    local tool
    for tool in "${x_tools[@]}"; do
        command -v "$tool" >/dev/null || echo "$tool"
    done
}

# Xvfb picks a free display itself and prints its number; openbox keeps the
# settings window above the main window as a desktop's window manager does.
start_x() {
    Xvfb -displayfd 1 -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    wait_until "grep -q '^[0-9]' '$work/display'" 10 || return 1
    display=:$(head -1 "$work/display")
    DISPLAY=$display openbox >"$work/openbox.log" 2>&1 &
    window_manager_pid=$!
    wait_until "on_x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" 10
}

stop_x() {
    local pid
    for pid in $window_manager_pid $xvfb_pid; do
        { kill "$pid" && wait "$pid"; } 2>/dev/null || true
    done
    window_manager_pid=
    xvfb_pid=
}

on_x() { DISPLAY=$display timeout 10 "$@"; }

shown_windows() { on_x xdotool search --onlyvisible --class roombridge 2>/dev/null || true; }

click_in() { # window x y [times]
    on_x xdotool mousemove --sync --window "$1" "$2" "$3" click --repeat "${4:-1}" --delay 60 1 >/dev/null
}

type_text() { on_x xdotool type --delay 60 "$1"; }

# As an installer does it: eleven presses on the main window's state label, the
# access code in the password box (it opens the settings window and the room
# editing row), then the text typed at the end of room 1's name.
append_to_first_room_name() {
    local main
    wait_until '[ "$(shown_windows | wc -l)" -eq 1 ]' 15 || return 1
    main=$(shown_windows)
    click_in "$main" 12 16 11 && click_in "$main" 144 615 && type_text 3629 || return 1
    wait_until '[ "$(shown_windows | wc -l)" -eq 2 ]' 15 || return 1
    click_in "$main" 344 615 && on_x xdotool key End && type_text "$1"
}

# Room 1's name as the settings file $1 holds it: a length byte (four times the
# characters) at offset 131, then the characters in UTF-16 big-endian.
first_room_name() {
    local length
    length=$(od -An -tu1 -j131 -N1 "$1" | tr -d ' ')
    dd if="$1" bs=1 skip=132 count=$((length / 2)) status=none | iconv -f UTF-16BE -t UTF-8
}

# --- the run --------------------------------------------------------------------

say "building the package (release build in $build)"
deb=$(build_package)
prepare_base "$deb"
boot

cp "$deb" "/proc/$pid1/root/root/"
in_root apt-get install -y -qq --no-install-recommends "/root/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install"; }
say "installed $(basename "$deb")"

# Settings as an installer prepares them: port 1, the cashier on the host's loopback.
"$build/demo-folder" "$work/settings" --cashier "$cashier_address" >/dev/null
settings=/proc/$pid1/root/var/lib/roombridge
cp "$work/settings/Save.KP42" "$work/settings/system.ini" "$settings/"
in_root chown roombridge:roombridge /var/lib/roombridge/Save.KP42 /var/lib/roombridge/system.ini
in_root chmod 0640 /var/lib/roombridge/Save.KP42
"$build/cashier-sim" --address "$cashier_address" --rooms "$work/settings/rooms.txt" >"$work/cashier.log" 2>&1 &
cashier_pid=$!

# The line: the installed controller simulator on a pseudo-terminal of group
# dialout, mode 660, as a serial adapter's device would be.
in_root systemd-run -q --unit=rb-line /usr/bin/controller-sim --link /var/lib/roombridge/COM1
wait_until "in_root test -L /var/lib/roombridge/COM1" 10 || fail "controller-sim made no link"
pty=$(in_root readlink /var/lib/roombridge/COM1)
in_root chgrp dialout "$pty"
in_root chmod 660 "$pty"
say "line: $pty ($(in_root stat -c '%G %a' "$pty")) linked as /var/lib/roombridge/COM1"

# Start: systemctl returns once the program said it is ready.
in_root systemctl start roombridge.service || { in_root journalctl -u roombridge --no-pager | tail -20; fail "start"; }
[ "$(show ActiveState)" = active ] || fail "not active after start"
new_frame 0 10 || { in_root journalctl -u roombridge --no-pager | tail -20; fail "no frame after the start"; }
say "started, ready; first frame: $(in_root journalctl -u rb-line -o cat --no-pager | grep -a -m1 ' rx ')"

wait_until "show StatusText | grep -q 'controllers answering on COM1; cashier $cashier_address answered'" 15 ||
    fail "status line: '$(show StatusText)'"
say "status: $(show StatusText)"

old=$(show MainPID)
in_root systemctl kill -s KILL roombridge.service
t=$(date +%s)
wait_until "restarted $old" 30 || fail "not restarted after SIGKILL"
count=$(frames)
new_frame "$count" 10 || fail "no frame after the restart"
say "SIGKILL: restarted after $(($(date +%s) - t)) s, frames again"

old=$(show MainPID)
count=$(frames)
in_root systemctl kill -s STOP roombridge.service
t=$(date +%s)
wait_until "restarted $old" 60 || fail "a stopped program was not restarted by the watchdog"
elapsed=$(($(date +%s) - t))
in_root journalctl -u roombridge -o cat --no-pager | grep -q 'Watchdog timeout' ||
    fail "the restart was not the watchdog's"
new_frame "$(frames)" 10 || fail "no frame after the watchdog's restart"
say "SIGSTOP: the watchdog restarted it after $elapsed s (WatchdogSec=$(show WatchdogUSec)), frames again"

# A change of settings made in the windows, followed at once by `systemctl stop`:
# the change is in the file. The service as installed shows no window; for this
# check alone a drop-in of the run (in /run, gone with the next boot) lets it
# show its windows on this script's X server. It sets the display and nothing
# else: the confinement stays as installed, since the toolkit reaches the
# server's abstract socket (from the service's private /tmp, the namespace
# sharing this machine's network) and needs no relaxed setting for it.
drop_in=/run/systemd/system/roombridge.service.d
missing=$(missing_x_tools | xargs)
if [ -n "$missing" ]; then
    say "skipped: a change made in the windows, then systemctl stop ($missing not installed; scripts/setup.sh installs them)"
elif ! start_x; then
    fail "the X server or its window manager did not start: $(cat "$work/xvfb.log" "$work/openbox.log")"
else
    before=$(first_room_name "$settings/Save.KP42")
    [ -n "$before" ] || fail "no name for room 1 in Save.KP42 before the change"
    mkdir -p "/proc/$pid1/root$drop_in"
    cat >"/proc/$pid1/root$drop_in/windows.conf" <<EOF
[Service]
Environment=QT_QPA_PLATFORM=xcb DISPLAY=$display
EOF
    in_root systemctl daemon-reload
    in_root systemctl restart roombridge.service
    shown_pid=$(show MainPID)
    append_to_first_room_name x ||
        fail "the edit in the windows did not work (windows shown: $(shown_windows | wc -l)): $(in_root journalctl -u roombridge --no-pager | tail -20)"
    in_root systemctl stop roombridge.service
    [ "$(show Result)" = success ] || fail "the stop after the change ended with $(show Result)"
    after=$(first_room_name "$settings/Save.KP42")
    [ "$after" = "${before}x" ] || fail "room 1's name in Save.KP42 is '$after', not '${before}x'"
    shown_log=$(in_root journalctl -u roombridge -o cat --no-pager _PID="$shown_pid")
    saves=$(echo "$shown_log" | grep -ac 'settings saved to' || true)
    [ "$saves" -eq 1 ] || fail "$saves lines 'settings saved to' for the change and the stop: $shown_log"
    # Whether the stop came before the save the change had asked for (a tenth of a
    # second or two later) depends on the moment; said, not checked.
    when="before the stop"
    echo "$shown_log" | sed -n '/stopping/,$p' | grep -aq 'settings saved to' && when="at the stop"
    rm -r "/proc/$pid1/root$drop_in"
    in_root systemctl daemon-reload
    stop_x
    in_root systemctl start roombridge.service
    [ -z "$(show DropInPaths)" ] || fail "the unit still has drop-ins: $(show DropInPaths)"
    new_frame "$(frames)" 10 || fail "no frame after the start as installed"
    say "a change in the windows, then systemctl stop: room 1 '$before' -> '$after' in Save.KP42, saved once ($when); started again as installed"
fi

# The line goes as an unplugged adapter goes (its link left dangling): the port's
# warning, and only warnings, with -p warning.
in_root systemctl kill -s KILL rb-line
wait_until "in_root journalctl -u roombridge -p warning -o cat --no-pager | grep -q 'serial port COM1 missing'" 10 ||
    fail "no warning for the port: $(in_root journalctl -u roombridge -p warning -o cat --no-pager | tail -5)"
warnings=$(in_root journalctl -u roombridge -p warning -o cat --no-pager _PID="$(show MainPID)")
say "journalctl -p warning: $(echo "$warnings" | grep -a 'serial port COM1 missing' | head -1)"
! echo "$warnings" | grep -aq '^info ' || fail "info lines among the warnings: $warnings"
! in_root journalctl -u roombridge -o cat --no-pager | grep -q 'XDG_RUNTIME_DIR' ||
    fail "the toolkit still misses a runtime folder"

score=$(in_root systemd-analyze security roombridge.service 2>/dev/null | sed -n 's/.*Overall exposure level for roombridge.service: //p')
say "systemd-analyze security: $score"
awk -v s="${score%% *}" 'BEGIN { exit !(s <= 2.0) }' || fail "exposure $score above 2.0"

in_root systemctl stop roombridge.service
[ "$(show Result)" = success ] || fail "the stop ended with $(show Result)"
modes=$(in_root stat -c '%n %U:%G %a' /var/lib/roombridge /var/lib/roombridge/Save.KP42 /var/cache/roombridge)
say "modes: $(echo "$modes" | tr '\n' ';')"
[ "$(in_root stat -c '%U %a' /var/lib/roombridge)" = "roombridge 750" ] || fail "settings folder: $modes"
[ $((0$(in_root stat -c '%a' /var/lib/roombridge/Save.KP42) & 07)) -eq 0 ] || fail "Save.KP42 readable by others"
[ ! -e "$settings/.cache" ] || fail "a .cache folder in the settings folder"

# A purge forgets that the service was enabled: a reinstall starts it disabled.
in_root systemctl enable -q roombridge.service
in_root apt-get purge -y -qq roombridge >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge"; }
in_root apt-get install -y -qq --no-install-recommends "/root/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install after the purge"; }
enabled=$(in_root systemctl is-enabled roombridge.service || true)
[ "$enabled" = disabled ] || fail "after a purge and a reinstall the service is $enabled"
say "enabled, purged, installed again: $enabled"

say "PASSED in $(($(date +%s) - started)) s"
