#!/usr/bin/env bash
# Every picture a page of the built manual names is there, and is a PNG image.
#   check-pictures.sh FOLDER PAGE.html...
set -uo pipefail
folder=$1
shift
failed=0 count=0
for page in "$@"; do
    [ -f "$folder/$page" ] || { echo "FAIL: no $folder/$page"; failed=1; continue; }
    names=$(grep -o 'src="[^"]*"' "$folder/$page" | sed 's/^src="//; s/"$//' | sort -u)
    [ -n "$names" ] || { echo "FAIL: $page shows no picture"; failed=1; }
    for name in $names; do
        count=$((count + 1))
        file=$folder/$name
        if [ ! -s "$file" ]; then
            echo "FAIL: $page names $name, which is not there"
            failed=1
        elif [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
            echo "FAIL: $page names $name, which is no PNG image"
            failed=1
        fi
    done
done
echo "$count pictures named by $# pages"
exit $failed
