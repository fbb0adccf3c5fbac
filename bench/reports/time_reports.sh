#!/bin/sh
# Times `norvapbk print phonebook --pdf` and `norvapbk print list --pdf` over a generated phone
# book of COUNT cards (1 to 7 phones each, notes up to 4096 characters), at each count given
# (default 10000 and 100000): pages, wall and CPU time, cards a second, peak RSS, and the peak
# of the process's own (anonymous) memory apart from the file pages it maps, such as the data
# file that SQLite reads through a memory map.
# Run by hand: bench/reports/time_reports.sh [BUILD-DIR] [COUNT...]
set -eu
. "$(dirname "$0")/../time_setup.sh"
for count in $counts; do
    "$build/bench/reports/bench_reports" --generate "$count" "$work/book" 2>/dev/null
    for report in phonebook list; do
        (cd "$work/book" && exec /usr/bin/time -f "%e %U %S %M" "$build/norvapbk" print "$report" --pdf "$work/out.pdf" 2>"$work/err") &
        sleep 0.1
        pid=$(pgrep -n -f "$build/norvapbk print $report") || pid=
        anon=0
        while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; do
            now=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
            [ "${now:-0}" -gt "$anon" ] && anon=$now
            sleep 0.2
        done
        wait $! || { cat "$work/err"; exit 1; }
        pages=$(head -1 "$work/err")
        set -- $(tail -1 "$work/err")
        echo "$report $count cards: $pages, wall ${1}s, user ${2}s, sys ${3}s," \
            "$(echo "$count $1" | awk '{printf "%.0f", $1 / $2}') cards/s," \
            "peak RSS $(($4 / 1024)) MB, own memory $((anon / 1024)) MB"
    done
done
