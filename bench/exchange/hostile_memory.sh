#!/bin/sh
# Peak memory of `norvapbk import` on hostile files of SIZE MB each (default 200): a vCard of one
# FN line, a vCard with a folded PHOTO, one with a folded NOTE, a CSV whose header holds a stray
# quote and a CSV whose header names a million phone columns. Each must stay under 64 MB plus
# twice the longest line an import accepts (1 MB).
# Run by hand: bench/exchange/hostile_memory.sh [BUILD-DIR] [SIZE]
set -eu
. "$(dirname "$0")/../time_setup.sh"
mb=${counts%% *}
[ "$mb" = 10000 ] && mb=200
bytes=$((mb * 1024 * 1024))
# fill N: N bytes of 'x'.
fill() { head -c "$1" /dev/zero | tr '\0' x; }
# folded N: about N bytes of folded continuation lines.
folded() { yes " $(fill 74)" | head -n $(($1 / 76)); }
f=$work/files && mkdir -p "$f"
{ printf 'BEGIN:VCARD\r\nFN:'; fill $bytes; printf '\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:After\r\nEND:VCARD\r\n'; } >"$f/fn.vcf"
{ printf 'BEGIN:VCARD\r\nFN:Photo\r\nPHOTO;ENCODING=b:'; fill 74; printf '\r\n'; folded $bytes; printf 'END:VCARD\r\n'; } >"$f/photo.vcf"
{ printf 'BEGIN:VCARD\r\nFN:Note\r\nNOTE:'; fill 74; printf '\r\n'; folded $bytes; printf 'END:VCARD\r\n'; } >"$f/note.vcf"
{ printf '"Name,Phone 1\r\n'; yes 'Card,555-0100' | head -n $((bytes / 14)); } >"$f/quote.csv"
{ printf 'Name'; seq 1 1000000 | sed 's/^/,Phone /' | tr -d '\n'; printf '\r\nMany'; seq 1 1000000 | sed 's/^/,/' | tr -d '\n'; printf '\r\n'; } >"$f/phones.csv"
for file in fn.vcf photo.vcf note.vcf quote.csv phones.csv; do
    rm -rf "$work/run" && mkdir -p "$work/run"
    status=0
    (cd "$work/run" && /usr/bin/time -f "%e %M" "$build/norvapbk" import "$f/$file" 2>"$work/err") || status=$?
    set -- $(tail -1 "$work/err")
    echo "$file ($(($(stat -c %s "$f/$file") / 1048576)) MB): exit $status, wall ${1}s, peak RSS $(($2 / 1024)) MB: $(grep '^norvapbk' "$work/err" | tail -1)"
done
