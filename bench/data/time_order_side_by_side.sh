#!/usr/bin/env bash
# The reads the order of names drives, timed for two builds side by side in one run, each on
# its own 1,000,000-card files: a page of 30 rows, the locator's jump, a report batch.
#   bash bench/data/time_order_side_by_side.sh BEFORE-BUILD AFTER-BUILD [WORK-FOLDER]
# A build is a build folder with the benchmarks (-DNORVA_BUILD_BENCH=ON). The files are made at
# the first run and kept in WORK-FOLDER (default /tmp/norva-order-bench).
set -eu
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
work=${3:-/tmp/norva-order-bench}
export NORVAPBK_CONFIG_DIR="$work/config"
mkdir -p "$NORVAPBK_CONFIG_DIR"
run() { # label build
    local label=$1 build=$2
    NORVA_BENCH_DIR="$work/$label/browse" "$build/bench/browse/bench_browse" \
        --benchmark_filter='BM_LocatorKeystroke/20|BM_PageDown/20' --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true 2>/dev/null | sed -n "s/^BM_/$label BM_/p"
    NORVA_BENCH_DIR="$work/$label" "$build/bench/data/bench_datafile" \
        --benchmark_filter='BM_PageThroughLayer|BM_PageAtPosition' --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true 2>/dev/null | sed -n "s/^BM_/$label BM_/p"
    NORVA_BENCH_DIR="$work/$label" QT_QPA_PLATFORM=offscreen "$build/bench/reports/bench_reports" \
        --benchmark_filter='batch_of_25' --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true 2>/dev/null | sed -n "s/^\(Ph\)/$label \1/p"
}
for round in 1 2; do
    echo "round $round"
    run before "$before"
    run after "$after"
done
