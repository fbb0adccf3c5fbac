#!/bin/sh
# The reports' PDF against its floor, side by side in one run: for each count (default 10000
# and 100000 cards) and each report, the CPU time (user+sys) of `norvapbk print REPORT --pdf`
# and of cairo's PDF surface drawing the same page items (bench/reports/pdf_floor), their
# ratio, the files' sizes, the command's peak RSS, the peak of its own (anonymous) memory apart
# from the data file SQLite maps, and the most temporary disk it held (TMPDIR), both sampled
# every 0.1 s.
# Run by hand: bench/reports/time_pdf.sh [BUILD-DIR] [COUNT...]
# BEFORE=/path/to/an/older/norvapbk adds that program's figures on the same books.
set -eu
. "$(dirname "$0")/../time_setup.sh"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

# Runs a command in the book's folder; prints "cpu-seconds peak-rss-MB peak-own-MB peak-temp-KB".
measure() {
    (cd "$work/book" && exec /usr/bin/time -f "%U %S %M" "$@" >"$work/out" 2>"$work/err") &
    job=$!
    temp=0 anon=0
    while kill -0 "$job" 2>/dev/null; do
        now=$(du -sk "$TMPDIR" 2>/dev/null | cut -f1)
        [ "${now:-0}" -gt "$temp" ] && temp=$now
        child=$(pgrep -P "$job" 2>/dev/null | head -1) || child=
        if [ -n "$child" ]; then
            now=$(awk '/^RssAnon/ {print $2}' "/proc/$child/status" 2>/dev/null || echo 0)
            [ "${now:-0}" -gt "$anon" ] && anon=$now
        fi
        sleep 0.1
    done
    wait "$job" || { cat "$work/err" >&2; exit 1; }
    tail -1 "$work/err" | awk -v temp="$temp" -v anon="$anon" \
        '{printf "%.2f %d %d %d\n", $1 + $2, $3 / 1024, anon / 1024, temp}'
}

for count in $counts; do
    "$build/bench/reports/bench_reports" --generate "$count" "$work/book" 2>/dev/null
    for report in phonebook list; do
        floor=$(cd "$work/book" && "$build/bench/reports/pdf_floor" "$report" "$work/floor.pdf")
        set -- $floor
        floorCpu=$1 pages=$2 floorSize=$3
        set -- $(measure "$build/norvapbk" print "$report" --pdf "$work/ours.pdf" --paper letter)
        size=$(stat -c %s "$work/ours.pdf")
        echo "$report $count cards, $pages pages: ours ${1}s, floor (cairo) ${floorCpu}s," \
            "ratio $(echo "$1 $floorCpu" | awk '{printf "%.2f", $1 / $2}')x;" \
            "file $((size / 1024)) KB (cairo $((floorSize / 1024)) KB); peak RSS ${2} MB, own ${3} MB;" \
            "temp disk ${4} KB"
        if [ -n "${BEFORE:-}" ]; then
            set -- $(measure "$BEFORE" print "$report" --pdf "$work/before.pdf" --paper letter)
            echo "  before: ${1}s, ratio $(echo "$1 $floorCpu" | awk '{printf "%.2f", $1 / $2}')x;" \
                "file $(($(stat -c %s "$work/before.pdf") / 1024)) KB; peak RSS ${2} MB, own ${3} MB;" \
                "temp disk ${4} KB"
        fi
    done
done
