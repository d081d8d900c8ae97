#!/usr/bin/env bash
# Runs a Wayland compositor with XWayland nested in the X server named by DISPLAY, as a window of
# that server, with a native window of another client (click-log-window) maximised on its output,
# until it is ended (SIGTERM) or its standard input closes.
#
#   nested-compositor.sh mutter|weston FOLDER WIDTHxHEIGHT CLICK_LOG_WINDOW
#
# It runs in a private mount and network namespace of its own (unshare -m -n, as root), so that
# its XWayland display (sockets in /tmp/.X11-unix, and the abstract ones of the network namespace)
# is its own and no other program's X connection can reach it; the outer display's socket is
# carried in. Programs join it with `nsenter -t PID -m -n` (PID: this script's own). In FOLDER:
#   run/          its XDG_RUNTIME_DIR, with the compositor's socket wayland-0
#   environment   DISPLAY=:N and XAUTHORITY=... of its XWayland, once the native window is drawn
#   clicks.log    what the native window got (see ClickLogWindow.c)
#   compositor.log
set -u

if [ -z "${VESK_NESTED_INSIDE:-}" ]; then
  VESK_NESTED_INSIDE=1 exec unshare -m -n "$0" "$@"
fi

kind=$1 folder=$2 size=$3 window=$4
outer=${DISPLAY#:}
outer=${outer%%.*}
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  exit 0
}
trap finish TERM INT EXIT

# The outer display's socket, then a folder of sockets of this namespace's own over the shared one.
# The outer display is carried in under a number far above those an X server picks: the lock files
# in /tmp are shared, and the suite's X server (started with -displayfd) keeps none, so weston's
# XWayland took the outer display's number for free and failed to bind its socket (and crashed).
carried=$((outer + 1000))
mkdir -p "$folder/outer" "$folder/run"
chmod 700 "$folder/run"
mount --bind /tmp/.X11-unix "$folder/outer" || exit 1
mount -t tmpfs -o mode=1777 none /tmp/.X11-unix || exit 1
touch "/tmp/.X11-unix/X$carried"
mount --bind "$folder/outer/X$outer" "/tmp/.X11-unix/X$carried" || exit 1
umount "$folder/outer"
export DISPLAY=":$carried"

export XDG_RUNTIME_DIR="$folder/run"
unset WAYLAND_DISPLAY XAUTHORITY
dbus-daemon --session --nofork --nopidfile --address="unix:path=$folder/bus" >/dev/null 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$folder/bus"
for _ in $(seq 100); do [ -S "$folder/bus" ] && break; sleep 0.1; done

width=${size%x*} height=${size#*x}
case $kind in
mutter)
  MUTTER_DEBUG_DUMMY_MODE_SPECS="$size" mutter --nested --wayland >"$folder/compositor.log" 2>&1 &
  ;;
weston)
  # No panel: the output is the native window's alone.
  printf '[shell]\npanel-position=none\n' >"$folder/weston.ini"
  # Drawn with pixman: its GL renderer on a software EGL crashed now and then as it started.
  weston --config="$folder/weston.ini" --backend=x11-backend.so --use-pixman --xwayland --width="$width" \
    --height="$height" --socket=wayland-0 --idle-time=0 >"$folder/compositor.log" 2>&1 &
  ;;
*)
  echo "nested-compositor: no compositor $kind" >&2
  exit 2
  ;;
esac
pids+=($!)
compositor=$!
# Whether the compositor still runs: one that ended (weston's XWayland module crashes where it
# cannot come up) ends this script at once rather than after a wait that cannot succeed.
alive() {
  kill -0 "$compositor" 2>/dev/null && return 0
  echo "nested-compositor: $kind ended: $(tail -n 5 "$folder/compositor.log")" >&2
  exit 1
}
for _ in $(seq 300); do
  [ -S "$XDG_RUNTIME_DIR/wayland-0" ] && break
  alive
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/wayland-0" ] || { echo "nested-compositor: $kind did not come up" >&2; exit 1; }
export WAYLAND_DISPLAY=wayland-0

"$window" >"$folder/clicks.log" 2>&1 < <(cat) &
pids+=($!)
for _ in $(seq 300); do grep -q '^ready' "$folder/clicks.log" && break; alive; sleep 0.1; done

# mutter starts its XWayland at once; weston when its first X client connects, on a display it
# listens on already. Either is the namespace's one display beside the outer one.
xdisplay=
for _ in $(seq 300); do
  xdisplay=$(ls /tmp/.X11-unix | sed -n 's/^X\([0-9]*\)$/\1/p' | grep -vx "$carried" | sort -n | head -n1)
  [ -n "$xdisplay" ] && break
  alive
  sleep 0.1
done
[ -n "$xdisplay" ] || { echo "nested-compositor: no XWayland display" >&2; exit 1; }
auth=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
printf 'DISPLAY=:%s\nXAUTHORITY=%s\n' "$xdisplay" "$auth" >"$folder/environment.new"
mv "$folder/environment.new" "$folder/environment"

wait "${pids[-1]}"
