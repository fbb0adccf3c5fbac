#!/bin/sh
# Times `norvapbk import` of an earlier program's NorvaPBK.TPS (COUNT cards, two phones each),
# `norvapbk export` of the result to vCard and CSV, and the import of those two files into
# empty folders, at each count given (default 10000 and 100000): wall time, CPU time and peak
# memory from /usr/bin/time.
# Run by hand: bench/exchange/time_exchange.sh [BUILD-DIR] [COUNT...]
set -eu
. "$(dirname "$0")/../time_setup.sh"
# timed NAME FOLDER ARGS...: runs norvapbk ARGS in FOLDER and prints one line.
timed() {
    name=$1 folder=$2
    shift 2
    (cd "$folder" && /usr/bin/time -f "%e %U %S %M" "$build/norvapbk" "$@" 2>"$work/err") \
        || { cat "$work/err"; exit 1; }
    set -- $(tail -1 "$work/err")
    echo "$name: wall ${1}s, user ${2}s, sys ${3}s, peak RSS $(($4 / 1024)) MB: $(head -1 "$work/err")"
}
for count in $counts; do
    rm -rf "$work/run" && mkdir -p "$work/run/tps" "$work/run/vcf" "$work/run/csv"
    "$build/bench/exchange/bench_exchange" --write-tps "$count" "$work/run/tps/NorvaPBK.TPS"
    timed "import .TPS $count" "$work/run/tps" import NorvaPBK.TPS
    timed "export .vcf $count" "$work/run/tps" export "$work/run/all.vcf"
    timed "export .csv $count" "$work/run/tps" export "$work/run/all.csv"
    timed "import .vcf $count" "$work/run/vcf" import "$work/run/all.vcf"
    timed "import .csv $count" "$work/run/csv" import "$work/run/all.csv"
done
