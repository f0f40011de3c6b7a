#!/usr/bin/env bash
# Installs the built tree into a temporary DESTDIR under /usr, as a package
# would, and checks it: the exact file list, the desktop entry and metainfo
# with their validators, the manual page, and the installed programs running
# from there on the installed data.
#   check-install.sh SOURCE_DIR BUILD_DIR VERSION HAS_VYAUDIO HAS_MANUAL
set -uo pipefail
SOURCE_DIR=$1 BUILD_DIR=$2 VERSION=$3 HAS_VYAUDIO=$4 HAS_MANUAL=$5
# shellcheck source=common.sh
source "$SOURCE_DIR/tests/install/common.sh"

WORK=$(mktemp -d)
CLOUD_PID=""
APP_PID=""
cleanup() {
    if [ -n "$CLOUD_PID" ]; then kill "$CLOUD_PID" 2>/dev/null; wait "$CLOUD_PID" 2>/dev/null; fi
    if [ -n "$APP_PID" ]; then kill -KILL "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
DEST=$WORK/root
USR=$DEST/usr

echo "== install into $DEST"
DESTDIR=$DEST cmake --install "$BUILD_DIR" --prefix /usr >"$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log"; fail "cmake --install failed"; }

echo "== the installed files"
vy_expected_files >"$WORK/expected"
(cd "$DEST" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort >"$WORK/actual"
vy_same_files "$WORK/expected" "$WORK/actual" "the install"
cmp "$BUILD_DIR/data/res/layout" "$USR/share/vyaudio/PX40/data/res/layout" || fail "the installed UI archive differs"
for p in px40ctl px40-emu vyaudio-cloud; do
    [ -x "$USR/bin/$p" ] || fail "$p is not executable"
done
[ "$(stat -c %a "$USR/lib/udev/rules.d/70-px40.rules")" = 644 ] || fail "the udev rule is not mode 644"

echo "== desktop entry"
DESKTOP=$USR/share/applications/$VY_APP_ID.desktop
desktop-file-validate "$DESKTOP" >"$WORK/desktop.log" 2>&1
cat "$WORK/desktop.log"
# Version 1.5 and its SingleMainWindow key are newer than the validator of
# Debian 12 (desktop-file-utils 0.26); those two reports alone are expected there.
known_new='value "1.5" for key "Version"|file contains key "SingleMainWindow"'
validator=$(dpkg-query -W -f='${Version}' desktop-file-utils 2>/dev/null || echo 0)
if dpkg --compare-versions "$validator" lt 0.27; then
    errors=$(grep ': error: ' "$WORK/desktop.log" | grep -Ev "$known_new")
else
    errors=$(grep ': error: ' "$WORK/desktop.log")
fi
[ -z "$errors" ] || fail "desktop-file-validate: $errors"
desktop_key() { sed -n "s/^$1=//p" "$DESKTOP" | head -n 1; }
[ "$(desktop_key Exec)" = vyaudio ] || fail "Exec is not vyaudio"
[ "$(desktop_key Icon)" = "$VY_APP_ID" ] || fail "Icon is not the application id"
[ "$(desktop_key SingleMainWindow)" = true ] || fail "SingleMainWindow is not true"
for key in 'Name\[zh_CN\]' 'GenericName\[zh_CN\]' 'Comment\[zh_CN\]' StartupWMClass Keywords; do
    [ -n "$(desktop_key "$key")" ] || fail "the desktop entry has no $key"
done
[ "$(desktop_key Categories)" = "AudioVideo;Audio;Settings;HardwareSettings;" ] || fail "Categories differ"

echo "== metainfo"
METAINFO=$USR/share/metainfo/$VY_APP_ID.metainfo.xml
appstreamcli validate --no-net --explain "$METAINFO" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$VY_APP_ID.desktop</launchable>" "$METAINFO" ||
    fail "the metainfo does not launch the installed desktop entry"
grep -q '<modalias>usb:v35F7p0040d\*</modalias>' "$METAINFO" || fail "the metainfo does not provide the card's modalias"
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$METAINFO" | head -n 1)
[ "$newest" = "$VERSION" ] || fail "the newest release in the metainfo is $newest, the project is $VERSION"

echo "== manual page"
MANWIDTH=80 man --warnings -E UTF-8 -P cat -l "$USR/share/man/man1/px40ctl.1.gz" >"$WORK/man.txt" 2>"$WORK/man.err" ||
    { cat "$WORK/man.err"; fail "man -l px40ctl.1.gz"; }
if [ -s "$WORK/man.err" ]; then cat "$WORK/man.err"; fail "man reports problems in px40ctl.1"; fi
head -n 12 "$WORK/man.txt"
for text in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO" "encode-param" "--help-all" "px40ctl app watch" "--direct"; do
    grep -q -- "$text" "$WORK/man.txt" || fail "px40ctl's manual page lacks \"$text\""
done

echo "== the installed tools on the installed data"
"$USR/bin/px40-emu" --help >/dev/null || fail "px40-emu --help"
"$USR/bin/px40ctl" encode-param --archive "$USR/share/vyaudio/PX40/data/res/layout" 13 300 >"$WORK/encode.txt" ||
    fail "px40ctl cannot read the installed UI archive"
[ "$(cat "$WORK/encode.txt")" = "0d 41 2c" ] || fail "px40ctl encode-param printed $(cat "$WORK/encode.txt")"

"$USR/bin/vyaudio-cloud" --content "$USR/share/vyaudio/cloud-sample" --port 0 >"$WORK/cloud.txt" 2>&1 &
CLOUD_PID=$!
url=""
for _ in $(seq 1 200); do
    url=$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*/tuning\)$|\1|p' "$WORK/cloud.txt")
    [ -n "$url" ] && break
    kill -0 "$CLOUD_PID" 2>/dev/null || break
    sleep 0.05
done
[ -n "$url" ] || { cat "$WORK/cloud.txt"; fail "vyaudio-cloud did not start on the installed sample content"; }
"$USR/bin/px40ctl" cloud sound-categories --base-url "$url" >"$WORK/categories.txt" ||
    fail "px40ctl cloud sound-categories against the installed sample"
grep -q '掌声欢呼' "$WORK/categories.txt" || fail "the installed sample content is not served: $(cat "$WORK/categories.txt")"
kill "$CLOUD_PID"
wait "$CLOUD_PID" 2>/dev/null
CLOUD_PID=""

if [ -f "$SOURCE_DIR/data/icons/vyaudio.svg" ]; then
    echo "== the icon"
    for size in $VY_ICON_SIZES; do
        file "$USR/share/icons/hicolor/${size}x${size}/apps/$VY_APP_ID.png" | grep -q "PNG image data, $size x $size," ||
            fail "the ${size}x${size} icon is not a $size x $size PNG"
    done
    grep -q '<svg' "$USR/share/icons/hicolor/scalable/apps/$VY_APP_ID.svg" || fail "the scalable icon is no SVG"
fi

if [ "$HAS_VYAUDIO" = 1 ]; then
    echo "== the installed program"
    version=$("$USR/bin/vyaudio" --version) || fail "vyaudio --version"
    [ "$version" = "vyaudio $VERSION" ] || fail "vyaudio --version printed \"$version\", the project is $VERSION"

    # A first start as a new user (fresh HOME, offscreen, no card, no sound
    # server): the program finds the product data beside its own install and
    # lays out the user data folder from it, then starts on it (the settings
    # file data.db appears). Nothing here points it at the install.
    HOME_DIR=$WORK/home
    RUNTIME=$WORK/run
    mkdir -p "$HOME_DIR" && mkdir -m 700 "$RUNTIME"
    env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u PX40_USB_ID -u VYAUDIO_CLOUD_URL \
        HOME="$HOME_DIR" XDG_RUNTIME_DIR="$RUNTIME" PX40_EMU_DIR="$RUNTIME/px40-emu" QT_QPA_PLATFORM=offscreen \
        PULSE_SERVER="unix:$RUNTIME/no-sound-server" DBUS_SESSION_BUS_ADDRESS="unix:path=$RUNTIME/no-bus" \
        "$USR/bin/vyaudio" >"$WORK/vyaudio.log" 2>&1 &
    APP_PID=$!
    DATA=$HOME_DIR/.local/share/novarel/PX40/data
    started=0
    for _ in $(seq 1 1200); do
        if [ -f "$DATA/res/data.db" ] && cmp -s "$DATA/res/layout" "$USR/share/vyaudio/PX40/data/res/layout"; then
            started=1
            break
        fi
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.05
    done
    if [ "$started" != 1 ]; then
        kill -KILL "$APP_PID" 2>/dev/null
        wait "$APP_PID"
        rc=$?
        APP_PID=""
        cat "$WORK/vyaudio.log"
        fail "vyaudio (exit $rc) did not lay out and start on $HOME_DIR/.local/share/novarel/PX40 within 60 s"
    fi
    for f in "$USR"/share/vyaudio/PX40/data/res/effects/*.eff; do
        cmp -s "$f" "$DATA/res/effects/${f##*/}" || fail "the effect file ${f##*/} was not laid out"
    done
    kill -0 "$APP_PID" 2>/dev/null || { cat "$WORK/vyaudio.log"; fail "vyaudio ended by itself after starting"; }

    # SIGTERM ends it like the end of the session. It may arrive before the
    # program takes the signal (then the signal ends it, status 143); anything
    # else (a crash, a failure status, no end) is a fault.
    kill -TERM "$APP_PID"
    for _ in $(seq 1 600); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$APP_PID" 2>/dev/null; then
        cat "$WORK/vyaudio.log"
        fail "vyaudio did not end within 30 s of SIGTERM"
    fi
    wait "$APP_PID"
    rc=$?
    APP_PID=""
    if [ "$rc" != 0 ] && [ "$rc" != 143 ]; then
        cat "$WORK/vyaudio.log"
        fail "vyaudio ended with status $rc on SIGTERM"
    fi
    echo "vyaudio laid out $DATA and ended with status $rc on SIGTERM"
fi

echo "install: all checks passed"
