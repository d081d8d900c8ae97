#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from the finished tree, checked by lintian
# (pedantic, no warning) and by apt against this system's archive (as if nothing were installed, so
# that a vesk installed on this machine changes nothing), installed with dpkg into a fresh root of
# its own, where its software-centre listing, desktop entry and manual page are validated, its
# program asked for its version and started from there on the test X display (its island must
# appear and its companion must come from the package's own library folder), then purged.
#
#   debian-package.sh BUILD
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/vesk-deb.XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }
finish() {
  if [ $failures -ne 0 ]; then echo "$failures check(s) failed" >&2; exit 1; fi
  echo "debian package: every check passed"
  exit 0
}
has() { grep -qE -- "$1" <<<"$2"; }
lacks() { ! grep -qE -- "$1" <<<"$2"; }
# Waits up to 20 s for a command to succeed.
wait_for() { for _ in $(seq 1 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack builds the package"
  finish
fi
deb=$(find "$work/package" -maxdepth 1 -name 'vesk_*.deb' | head -n 1)
[ -n "$deb" ] || { fail "a vesk_*.deb is made"; finish; }

# What the package says of itself and holds.
field() { dpkg-deb -f "$deb" "$1"; }
check "named vesk" test "$(field Package)" = vesk
check "built for this machine" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends=$(field Depends)
for wanted in libqt6gui6 libqt6widgets6 libc6 libx11-6 qt6-wayland libpulse0 libical3 fonts-inter fonts-materialdesignicons-webfont; do
  check "depends on $wanted ($depends)" grep -q "\b$wanted\b" <<<"$depends"
done
# /usr/bin/perl, which runs the companion, comes with perl-base, which every system has.
check "does not depend on perl ($depends)" lacks '(^|[ ,|])perl($|[ ,(])' "$depends"
check "the description is not only X11's" has 'Wayland' "$(field Description)"
# The libraries lie in a private folder the dynamic linker never searches: no ldconfig to run.
check "no maintainer scripts (no ldconfig)" lacks 'postinst|postrm' "$(dpkg-deb --info "$deb")"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in ./usr/bin/vesk ./usr/lib/vesk/TrackWatch.so ./usr/lib/vesk/MediaRemote.so ./usr/lib/vesk/VeskNetwork.so \
         ./usr/share/applications/example.vesk.vesk.desktop ./usr/share/metainfo/example.vesk.vesk.metainfo.xml \
         ./usr/share/man/man1/vesk.1.gz ./usr/share/icons/hicolor/scalable/apps/vesk.svg \
         ./usr/share/doc/vesk/copyright ./usr/share/doc/vesk/changelog.gz; do
  check "the package holds $f" grep -qx -- "$f" <<<"$contents"
done
check "nothing outside /usr" test -z "$(grep -v -e '^\./$' -e '^\./usr' <<<"$contents")"
# Without an Info.json above its bin/ the program is no bundle, and its updater never replaces it.
check "no bundle record, so no self-update" test -z "$(grep Info.json <<<"$contents")"

# lintian, pedantic, finds no error and no warning.
lintian --pedantic --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
if grep -q '^[EW]: ' "$work/lintian.log"; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors or warnings"
fi
# apt resolves the dependencies from this system's archive (a simulation: nothing is installed),
# reading an empty list of installed packages so that what this machine holds, vesk itself
# included, changes nothing.
: > "$work/empty-status"
apt-get -s -q -o Dir::State::status="$work/empty-status" install "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt can install the package"; }
check "apt would install vesk" grep -q '^Inst vesk ' "$work/apt.log"
check "and qt6-wayland with it" grep -q '^Inst qt6-wayland ' "$work/apt.log"

# Installed into a fresh root of its own: dpkg's database there starts empty, so the dependencies
# (checked against the system above) are not looked for in it.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: > "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless "$@"; }
if ! dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1; then cat "$work/dpkg.log" >&2; fail "dpkg installs the package"; finish; fi
check "dpkg lists it installed" sh -c "dpkg --root='$root' -s vesk | grep -q '^Status: install ok installed'"

# What software centres, menus and man read, as they read it.
metainfo="$root/usr/share/metainfo/example.vesk.vesk.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1
status=$?
check "appstreamcli validates the listing (status $status)" test $status -eq 0
check "the listing has no error or warning" lacks '^[EW]: ' "$(cat "$work/appstream.log")"
[ $status -eq 0 ] && ! grep -q '^[EW]: ' "$work/appstream.log" || cat "$work/appstream.log" >&2
check "the listing names the program's version" grep -q "<release version=\"$(field Version)\"" "$metainfo"
entry="$root/usr/share/applications/example.vesk.vesk.desktop"
out=$(desktop-file-validate "$entry" 2>&1); status=$?
check "desktop-file-validate passes the entry without a hint ($out)" test $status -eq 0 -a -z "$out"
check "the entry's one main category" grep -qx 'Categories=Utility;' "$entry"
page="$root/usr/share/man/man1/vesk.1.gz"
man_out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$work/man.log"); status=$?
check "man shows the page (status $status)" test $status -eq 0
check "man and groff find nothing to warn about" test ! -s "$work/man.log"
[ -s "$work/man.log" ] && cat "$work/man.log" >&2
check "the page holds the options" has '--version' "$man_out"
released=$(zcat "$root/usr/share/doc/vesk/changelog.gz" | sed -n 's/.*released on \([0-9-]*\)\..*/\1/p')
check "the changelog names the release's day ($released)" test -n "$released"
check "the page dates this release" has "$released" "$man_out"

vesk="$root/usr/bin/vesk"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$vesk" --version 2>&1); status=$?
check "vesk --version without a display exits 0 (got $status: $out)" test $status -eq 0
check "it prints the package's version ($out)" grep -q "^Vesk $(field Version) (build [0-9]*)$" <<<"$out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$vesk" --help 2>&1); status=$?
check "vesk --help without a display exits 0 (got $status)" test $status -eq 0
check "it prints the usage" grep -q '^Usage: vesk' <<<"$out"

# Started from there on the test display, in a session of its own.
if [ -z "${DISPLAY:-}" ]; then
  fail "no DISPLAY: run this under scripts/run-tests"
  finish
fi
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
"$vesk" >"$work/vesk.log" 2>&1 &
pid=$!
island() { xdotool search --all --onlyvisible --pid "$pid" --classname vesk; }
check "the installed program's island appears" wait_for island
companion() { ps -o args= --ppid "$pid" | grep -qF "$root/usr/lib/vesk/TrackWatch.so"; }
check "its companion runs from the package's library folder" wait_for companion
check "it keeps running" kill -0 "$pid"
kill -TERM "$pid"
wait "$pid"; status=$?
pid=
check "it quits with status 0 on SIGTERM (got $status)" test $status -eq 0
[ $failures -eq 0 ] || cat "$work/vesk.log" >&2

# Purged, it leaves no file behind.
dpkg_root -P vesk >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg purges the package"; }
check "no file of it stays" test -z "$(find "$root/usr" -type f 2>/dev/null)"
finish
