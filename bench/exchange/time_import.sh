#!/bin/sh
# `norvapbk import` of a .vcf and a .csv of COUNT cards (default 100000; two phones each, made
# by exporting an earlier program's file) against the floor measured in the same run: the rows
# the import wrote and their search index entries, written again by SQLite alone with the same
# schema, indexes and settings in one transaction (import_floor; rows counts both). CPU time is user+sys, the median of RUNS runs (default 3);
# the import's is the whole process, the floor's the writing alone. Peak RSS is the import's.
# Run by hand: bench/exchange/time_import.sh [BUILD-DIR] [COUNT...]   (RUNS=5 to run more)
set -eu
. "$(dirname "$0")/../time_setup.sh"
. "$(dirname "$0")/exchange_files.sh"
[ "$counts" = "10000 100000" ] && counts=100000
runs=${RUNS:-3}
# median: the middle of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for count in $counts; do
    exchange_files "$count"
    for kind in vcf csv; do
        : >"$work/ours" && : >"$work/floor" && : >"$work/rss"
        for run in $(seq 1 "$runs"); do
            rm -rf "$work/run" && mkdir -p "$work/run"
            (cd "$work/run" && /usr/bin/time -f "%U %S %M" "$build/norvapbk" import "$work/all.$kind" \
                >"$work/out" 2>"$work/err") || { cat "$work/err"; exit 1; }
            set -- $(tail -1 "$work/err")
            echo "$1 $2" | awk '{ print $1 + $2 }' >>"$work/ours"
            echo $(($3 / 1024)) >>"$work/rss"
            "$build/bench/exchange/import_floor" "$work/run/NorvaPBK.db" "$work/run/floor.db" >"$work/f"
            cut -d' ' -f1 "$work/f" >>"$work/floor"
            rows=$(cut -d' ' -f3 "$work/f")
        done
        ours=$(median <"$work/ours") floor=$(median <"$work/floor")
        echo "import .$kind $count cards ($rows rows): CPU ${ours}s, floor ${floor}s," \
            "ratio $(echo "$ours $floor" | awk '{ printf "%.2f", $1 / $2 }'), peak RSS $(median <"$work/rss") MB" \
            "(runs: $(tr '\n' ' ' <"$work/ours")/ floor $(tr '\n' ' ' <"$work/floor"))"
    done
done
