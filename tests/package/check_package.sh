#!/usr/bin/env bash
# Makes the Debian package of a built tree and checks it: it holds every file
# the build installs, of every component, the program, its icon, desktop entry
# and metadata among them; the AppStream check of the installed tree passes;
# and its Depends name the shared libraries of its programs, Qt Widgets among
# them. Prints the package's file list and control fields.
#   check_package.sh CPACK CMAKE BUILD_DIR APP_ID
set -euo pipefail
cpack=$1 cmake=$2 build=$3 id=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not make the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}

echo "== $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends | tee "$work/control"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$work/packaged"
cat "$work/packaged"

# Every file the build installs, whatever its component.
DESTDIR="$work/staged" "$cmake" --install "$build" --prefix /usr >/dev/null
(cd "$work/staged" && find . ! -type d | sed 's/^\.//' | sort) >"$work/installed"
diff -u "$work/installed" "$work/packaged" || fail "the package and the installed tree differ"

for file in /usr/bin/talmir /usr/bin/talmir-cli \
  /usr/share/doc/talmir/copyright /usr/share/doc/talmir/changelog.gz \
  "/usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "/usr/share/icons/hicolor/16x16/apps/$id.png" "/usr/share/icons/hicolor/32x32/apps/$id.png" \
  "/usr/share/icons/hicolor/48x48/apps/$id.png" "/usr/share/icons/hicolor/64x64/apps/$id.png" \
  "/usr/share/icons/hicolor/128x128/apps/$id.png" "/usr/share/icons/hicolor/256x256/apps/$id.png" \
  "/usr/share/applications/$id.desktop" \
  "/usr/share/metainfo/$id.metainfo.xml"; do
  grep -qx "$file" "$work/packaged" || fail "$file is not in the package"
done

field() { sed -n "s/^$1: //p" "$work/control"; }
[ "$(field Package)" = talmir ] || fail "package name: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture: $(field Architecture)"
field Depends | grep -Eq '(^|, )libqt6widgets6( |,|$)' || fail "Depends lacks libqt6widgets6"
field Depends | grep -Eq '(^|, )libc6( |,|$)' || fail "Depends lacks libc6"

# The metadata, the desktop entry and the icon as a desktop finds them.
dpkg-deb -x "$deb" "$work/tree"
appstreamcli validate-tree --no-net --strict "$work/tree" || fail "the installed tree fails the AppStream check"
echo "package ok"
