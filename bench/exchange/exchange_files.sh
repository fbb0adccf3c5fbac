# Sourced by time_import.sh and count_import.sh after time_setup.sh: exchange_files COUNT makes
# $work/all.vcf and $work/all.csv of COUNT cards, two phones each, by exporting an earlier
# program's file that bench_exchange writes.
exchange_files() {
    rm -rf "$work/src" && mkdir -p "$work/src"
    "$build/bench/exchange/bench_exchange" --write-tps "$1" "$work/src/NorvaPBK.TPS"
    (cd "$work/src" && "$build/norvapbk" import NorvaPBK.TPS >/dev/null 2>&1 \
        && "$build/norvapbk" export "$work/all.vcf" >/dev/null 2>&1 && "$build/norvapbk" export "$work/all.csv" >/dev/null 2>&1)
}
