# Shared by the install tests: the file list an install under /usr must hold.
# Sourced; expects SOURCE_DIR, HAS_VYAUDIO (1 when the program is built) and
# HAS_MANUAL (1 when the user manual is).

VY_APP_ID=io.github.vyaudio.VyAudio
VY_ICON_SIZES="16 32 48 64 128 256"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Every file of an install, relative to the root, sorted. Anything the build
# installs and this list lacks is as much a fault as a file that is missing.
vy_expected_files() {
    local programs="px40ctl px40-emu vyaudio-cloud"
    if [ "$HAS_VYAUDIO" = 1 ]; then programs="vyaudio $programs"; fi
    {
        for p in $programs; do
            echo "usr/bin/$p"
            echo "usr/share/man/man1/$p.1.gz"
        done
        echo usr/share/vyaudio/PX40/data/res/layout
        for f in "$SOURCE_DIR"/data/res/effects/*.eff; do
            echo "usr/share/vyaudio/PX40/data/res/effects/${f##*/}"
        done
        (cd "$SOURCE_DIR/data/cloud-sample" && find . -type f ! -name make-files.sh) |
            sed 's|^\./|usr/share/vyaudio/cloud-sample/|'
        echo "usr/share/applications/$VY_APP_ID.desktop"
        echo "usr/share/metainfo/$VY_APP_ID.metainfo.xml"
        if [ -f "$SOURCE_DIR/data/icons/vyaudio.svg" ]; then
            echo "usr/share/icons/hicolor/scalable/apps/$VY_APP_ID.svg"
            for s in $VY_ICON_SIZES; do
                echo "usr/share/icons/hicolor/${s}x${s}/apps/$VY_APP_ID.png"
            done
        fi
        for d in README.md LICENSE copyright changelog.gz; do
            echo "usr/share/doc/vyaudio/$d"
        done
        echo usr/lib/udev/rules.d/70-px40.rules
        if [ "$HAS_MANUAL" = 1 ]; then
            echo usr/share/doc/vyaudio/manual/manual.css
            for page in "$SOURCE_DIR"/doc/manual/manual.*.html; do
                page=${page##*/}
                echo "usr/share/doc/vyaudio/manual/$page"
                echo "usr/share/doc/vyaudio/manual/${page%.html}.pdf"
                # The pictures it shows.
                grep -o 'src="images/[^"]*"' "$SOURCE_DIR/doc/manual/$page" |
                    sed 's|^src="|usr/share/doc/vyaudio/manual/|; s|"$||'
            done | sort -u
        fi
        if [ "$HAS_VYAUDIO" = 1 ]; then
            echo "usr/share/dbus-1/interfaces/$VY_APP_ID""1.xml"
            echo "usr/share/dbus-1/services/$VY_APP_ID.service"
        fi
    } | LC_ALL=C sort
}

# Compares two sorted lists of files; prints what differs.
vy_same_files() {
    local expected=$1 actual=$2 what=$3
    if ! diff -u --label expected --label "$what" "$expected" "$actual"; then
        fail "$what does not hold exactly the expected files (- missing, + unexpected)"
    fi
}
