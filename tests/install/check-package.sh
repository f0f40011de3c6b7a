#!/usr/bin/env bash
# Makes the Debian package from the built tree (no build: CPack installs what
# is there) into a temporary folder and checks it: the control fields and the
# computed dependencies, the exact contents, the maintainer scripts, lintian.
#   check-package.sh SOURCE_DIR BUILD_DIR VERSION HAS_VYAUDIO HAS_MANUAL
set -uo pipefail
SOURCE_DIR=$1 BUILD_DIR=$2 VERSION=$3 HAS_VYAUDIO=$4 HAS_MANUAL=$5
# shellcheck source=common.sh
source "$SOURCE_DIR/tests/install/common.sh"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "== cpack -G DEB"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log"; fail "cpack failed"; }
DEB=$WORK/vyaudio_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || { cat "$WORK/cpack.log"; ls "$WORK"; fail "no $DEB"; }

echo "== dpkg-deb --info"
dpkg-deb --info "$DEB" | tee "$WORK/info.txt"
field() { dpkg-deb --field "$DEB" "$1"; }
[ "$(field Package)" = vyaudio ] || fail "Package is not vyaudio"
[ "$(field Version)" = "$VERSION" ] || fail "Version is not $VERSION"
[ "$(field Section)" = sound ] || fail "Section is not sound"
[ "$(field Priority)" = optional ] || fail "Priority is not optional"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# From dpkg-shlibdeps (a package for each library the binaries link; the
# names carry the library's ABI version, hence the patterns), and the two
# added by hand.
needed=('libc6' 'libstdc\+\+6' 'libcurl[0-9a-z-]*' 'libjsoncpp[0-9]+' 'libpulse0' 'libudev1' 'libsoxr0'
    'libmp3lame0' 'libmad0' 'libminizip1' 'libcpp-httplib[0-9.]+')
if [ "$HAS_VYAUDIO" = 1 ]; then needed+=('libqt6widgets6' 'libqt6gui6' 'libqt6core6'); fi
for pkg in "${needed[@]}"; do
    grep -Eq "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
done
grep -Fq "pulseaudio | pipewire-pulse" <<<"$depends" || fail "Depends lacks the sound server"
grep -Fq "fonts-wqy-microhei" <<<"$depends" || fail "Depends lacks the CJK font"
# Without Qt's Wayland plugin the program runs through XWayland in a Wayland session.
if [ "$HAS_VYAUDIO" = 1 ]; then
    grep -Eq "(^|, )qt6-wayland( |,|$)" <<<"$depends" || fail "Depends lacks qt6-wayland: $depends"
fi

echo "== maintainer scripts"
dpkg-deb --ctrl-tarfile "$DEB" | tar -tvf - >"$WORK/control.txt"
cat "$WORK/control.txt"
for script in postinst postrm; do
    grep -Eq "^-rwxr-xr-x root/root .* \./$script$" "$WORK/control.txt" || fail "$script is not root-owned mode 755"
done
dpkg-deb --ctrl-tarfile "$DEB" | tar -xOf - ./postinst >"$WORK/postinst"
# Where no udev daemon runs (as here), postinst must succeed and do nothing.
sh "$WORK/postinst" configure || fail "postinst configure fails without a udev daemon"

echo "== dpkg-deb --contents"
dpkg-deb --contents "$DEB" >"$WORK/contents.txt"
grep -Ev '^[-l]' "$WORK/contents.txt" | grep -v '^d' && fail "unexpected entry types"
grep -E '^[-l]' "$WORK/contents.txt" | awk '{print $6}' | sed 's|^\./||' | LC_ALL=C sort >"$WORK/actual"
vy_expected_files >"$WORK/expected"
vy_same_files "$WORK/expected" "$WORK/actual" "the package"
awk '{print $2}' "$WORK/contents.txt" | sort -u | grep -vx root/root && fail "an entry is not owned by root"

echo "== lintian"
lintian --tag-display-limit 0 --display-info "$DEB" >"$WORK/lintian.txt" 2>&1
rc=$?
cat "$WORK/lintian.txt"
# Exit 1 is lintian's verdict on the package, anything above its own failure.
[ "$rc" -le 1 ] || fail "lintian did not run (exit $rc)"
if grep -q '^E: ' "$WORK/lintian.txt"; then fail "lintian reports errors"; fi

echo "package: all checks passed"
