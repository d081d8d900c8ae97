#!/usr/bin/env bash
# `make install` and `make uninstall` into a scratch root (DESTDIR), as a user and a packager use
# them: the tree an install leaves (stripped, with the symbols kept in the build tree), the
# installed program answering from there, the hint when PREFIX/bin is not on PATH, and an uninstall
# that takes away exactly what the install put down.
#
#   install-tree.sh BUILD SOURCE
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/vesk-install-tree.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

make_in() { make -s -C "$source" BUILD="$build" "$@"; }
# The install step itself (make install first builds, which the finished tree needs not).
install_to() { DESTDIR="$1" "$source/scripts/install-vesk" install "$build" "$2" >"$work/out" 2>&1 || { cat "$work/out" >&2; return 1; }; }
uninstall_from() { make_in uninstall DESTDIR="$1" PREFIX="$2" >"$work/out" 2>&1 || { cat "$work/out" >&2; return 1; }; }
tree() { (cd "$1" && find . -mindepth 1 | sort); }

# System-wide, under /usr/local, into a root that already holds another program's entry.
root="$work/root"
mkdir -p "$root/usr/local/share/applications" "$root/usr/local/bin"
echo "[Desktop Entry]" > "$root/usr/local/share/applications/other.desktop"
before=$(tree "$root")
check "make install PREFIX=/usr/local" install_to "$root" /usr/local
p="$root/usr/local"
entry=share/applications/example.vesk.vesk.desktop
for f in bin/vesk lib/vesk/TrackWatch.so lib/vesk/MediaRemote.so lib/vesk/VeskNetwork.so \
         "$entry" share/metainfo/example.vesk.vesk.metainfo.xml share/man/man1/vesk.1.gz \
         share/icons/hicolor/scalable/apps/vesk.svg \
         share/doc/vesk/copyright share/doc/vesk/changelog.gz lib/vesk/installed-files; do
  check "$f installed" test -f "$p/$f"
done
# Stripped, as the package is: the symbols stay in the build tree, in a debug file that the
# stripped one names.
for f in bin/vesk lib/vesk/TrackWatch.so lib/vesk/MediaRemote.so lib/vesk/VeskNetwork.so; do
  check "$f is stripped ($(file -b "$p/$f"))" sh -c "file -b '$p/$f' | grep -q ', stripped'"
  name=${f##*/}
  check "$f names its debug file" sh -c "readelf -p .gnu_debuglink '$p/$f' 2>/dev/null | grep -q '$name.debug'"
  check "the build tree keeps $name's symbols" sh -c "readelf -S '$build/$name.debug' | grep -q '\.debug_info'"
done
size=$(du -s -k "$p" | cut -f1)
check "the installed tree is small, as the package is (${size} KiB)" test "$size" -lt 20000
check "the program is executable" test -x "$p/bin/vesk"
check "the program carries no build-tree run path" \
  sh -c "! readelf -d '$p/bin/vesk' | grep -q -e RPATH -e RUNPATH"
check "the entry starts the installed program" grep -qx 'Exec="/usr/local/bin/vesk"' "$p/$entry"
check "the entry names the icon" grep -qx 'Icon=vesk' "$p/$entry"
check "the other program's entry stays" test -f "$p/share/applications/other.desktop"
check "no bundle record, so the updater keeps still" test -z "$(find "$p" -name Info.json)"
check "the list names the program" grep -qx /usr/local/bin/vesk "$p/lib/vesk/installed-files"
check "the list names the folders it made" grep -qx 'dir /usr/local/lib/vesk' "$p/lib/vesk/installed-files"
check "the list leaves the folders that were there" sh -c "! grep -qx 'dir /usr/local/share/applications' '$p/lib/vesk/installed-files'"

# The installed program answers without a display, settings or lock, from where it was put.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$p/bin/vesk" --version 2>&1); status=$?
check "installed vesk --version exits 0 (got $status)" test $status -eq 0
check "installed vesk --version prints the version ($out)" grep -q '^Vesk [0-9.]* (build [0-9]*)$' <<<"$out"

# Installing again over it keeps the list whole, and the uninstall leaves the root as it was.
check "make install again" install_to "$root" /usr/local
check "make uninstall PREFIX=/usr/local" uninstall_from "$root" /usr/local
after=$(tree "$root")
check "the uninstall leaves exactly what was there before" test "$before" = "$after"
[ "$before" = "$after" ] || diff <(echo "$before") <(echo "$after") >&2
check "a second uninstall says there is nothing" sh -c "! make -s -C '$source' BUILD='$build' uninstall DESTDIR='$root' PREFIX=/usr/local 2>/dev/null"

# A user's prefix with a blank and a dollar in its path, into an empty root: the entry quotes
# the program, and the uninstall removes every folder the install made.
root2="$work/root2"
mkdir -p "$root2"
prefix='/home/a user/$opt/100%'
check "make install into a prefix with a blank" install_to "$root2" "$prefix"
check "the quoted Exec line" grep -qxF 'Exec="/home/a user/\\$opt/100%%/bin/vesk"' "$root2$prefix/$entry"
# Something of the user's that lands in a folder the install made stays, and so does that folder.
echo keep > "$root2$prefix/share/applications/mine.desktop"
# (make would read the dollar as one of its variables: the script itself takes it.)
check "uninstall from that prefix" sh -c 'DESTDIR="$1" "$2/scripts/install-vesk" uninstall "$3" >/dev/null' - "$root2" "$source" "$prefix"
check "the user's file stays" test -f "$root2$prefix/share/applications/mine.desktop"
rm "$root2$prefix/share/applications/mine.desktop"
check "nothing of Vesk stays" test -z "$(find "$root2" -type f)"
check "the folders that held only Vesk are gone" test ! -e "$root2$prefix/lib"

# Installed for real (no DESTDIR) into a prefix whose bin/ is not on PATH: the install says so,
# with the line to add; with it on PATH, nothing is said.
prefix3="$work/home/.local"
out=$(PATH=/usr/bin:/bin "$source/scripts/install-vesk" install "$build" "$prefix3" 2>&1)
check "an install off PATH says so ($out)" grep -qF "$prefix3/bin is not on your PATH" <<<"$out"
check "and gives the line to add ($out)" grep -qxF "  export PATH=\"$prefix3/bin:\$PATH\"" <<<"$out"
out=$(PATH="/usr/bin:$prefix3/bin/:/bin" "$source/scripts/install-vesk" install "$build" "$prefix3" 2>&1)
check "an install on PATH says nothing of it ($out)" test -z "$(grep PATH <<<"$out")"
check "uninstall the real install" sh -c '"$1/scripts/install-vesk" uninstall "$2" >/dev/null' - "$source" "$prefix3"
check "nothing of the real install stays" test -z "$(find "$work/home" -type f)"

# A list that names entries out of the prefix, through ".." or a folder linking elsewhere: the
# uninstall removes what is its own, refuses each of the others with one line, and removes nothing
# outside.
root3="$work/root3"
check "make install for a list edited by hand" install_to "$root3" /usr/local
p3="$root3/usr/local"
mkdir -p "$root3/outside" "$root3/outside-folder"
echo keep > "$root3/victim"
echo keep > "$root3/outside/victim"
ln -s "$root3/outside" "$p3/share/elsewhere"
printf '%s\n' /usr/local/../../victim /usr/local/share/elsewhere/victim 'dir /usr/local/../../outside-folder' \
  >> "$p3/lib/vesk/installed-files"
check "make uninstall with that list" uninstall_from "$root3" /usr/local
check "the file named through '..' stays" test -f "$root3/victim"
check "the file behind a linked folder stays" test -f "$root3/outside/victim"
check "the folder named through '..' stays" test -d "$root3/outside-folder"
check "one line for each refused entry" test "$(grep -c "left alone" "$work/out")" -eq 3
check "the program itself is gone" test ! -e "$p3/bin/vesk"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install tree: every check passed"
