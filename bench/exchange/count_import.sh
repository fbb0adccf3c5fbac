#!/bin/sh
# Instructions of `norvapbk import` of a .vcf and a .csv of COUNT cards (default 10000; made as
# time_import.sh makes them) against the floor's writing of the same rows, counted by
# callgrind. Unlike CPU time they do not move with the machine's other work, so a change of a
# few per cent shows. The import's count is the whole process; the floor's, its writing alone.
# Run by hand: bench/exchange/count_import.sh [BUILD-DIR] [COUNT]   (needs valgrind)
set -eu
. "$(dirname "$0")/../time_setup.sh"
. "$(dirname "$0")/exchange_files.sh"
[ "$counts" = "10000 100000" ] && counts=10000
command -v valgrind >/dev/null || { echo "count_import.sh: valgrind is needed" >&2; exit 2; }
# instructions FILE: the total callgrind collected, from its log on standard input.
instructions() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p'; }
for count in $counts; do
    exchange_files "$count"
    for kind in vcf csv; do
        rm -rf "$work/run" && mkdir -p "$work/run"
        ours=$(cd "$work/run" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
            "$build/norvapbk" import "$work/all.$kind" 2>&1 >/dev/null | instructions)
        floor=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*::write(*' \
            "$build/bench/exchange/import_floor" "$work/run/NorvaPBK.db" "$work/run/floor.db" 2>&1 >/dev/null | instructions)
        echo "import .$kind $count cards: $ours instructions, floor $floor," \
            "ratio $(echo "$ours $floor" | awk '{ printf "%.2f", $1 / $2 }')"
    done
done
