#!/bin/sh
# The start to the browse's first painted page, then the end (NORVAPBK_EXIT_AFTER_FIRST_PAINT),
# against bare_start (a QMainWindow and QTableView over the same first page) and bare_frame (the
# window the program starts with, from the same forms, in plain Qt), on an empty data file and on
# the 1,000,000 cards of bench_browse (built once in $NORVA_BENCH_DIR, default
# /tmp/norva-bench-browse). Prints the medians of RUNS runs (default 15, after one unmeasured
# run of each) of CPU time (perf's task clock) and wall time, and the ratios. The platform is the
# caller's: QT_QPA_PLATFORM=offscreen when no DISPLAY is set.
# Run by hand: bench/browse/time_start.sh [BUILD-DIR]   (DISPLAY=:85 to measure under an X server)
set -eu
. "$(dirname "$0")/../time_setup.sh"
runs=${RUNS:-15}
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export NORVAPBK_EXIT_AFTER_FIRST_PAINT=1
million=${NORVA_BENCH_DIR:-/tmp/norva-bench-browse}
[ -f "$million/NorvaPBK.db" ] || "$build/bench/browse/bench_browse" --benchmark_filter=BM_End >/dev/null
printf '[Splash]\nSplashCount=99\n' >"$NORVAPBK_CONFIG_DIR/NORVAPBK.INI"
mkdir -p "$work/empty" "$work/million"
cp "$million/NorvaPBK.db" "$work/million/"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# once FOLDER PROGRAM: runs it in FOLDER and prints "cpu wall" in seconds, from perf's task
# clock and duration, to the microsecond (GNU time gives hundredths of a second, half a start).
once() {
    (cd "$1" && timeout 60 perf stat -x, -e task-clock,duration_time "$2" >/dev/null 2>"$work/err") \
        || { cat "$work/err"; exit 1; }
    awk -F, '$3 == "task-clock" { cpu = $1 / 1000 } $3 == "duration_time" { wall = $1 / 1e9 }
        END { printf "%.4f %.4f\n", cpu, wall }' "$work/err"
}
command -v perf >/dev/null || { echo "time_start.sh: perf is needed (Debian: linux-perf)" >&2; exit 2; }
for data in empty million; do
    once "$work/$data" "$build/norvapbk" >/dev/null # makes the empty file and the settings
    once "$work/$data" "$build/bench/browse/bare_start" >/dev/null
    once "$work/$data" "$build/bench/browse/bare_frame" >/dev/null
    : >"$work/ours" && : >"$work/bare" && : >"$work/frame"
    for run in $(seq 1 "$runs"); do
        once "$work/$data" "$build/norvapbk" >>"$work/ours"
        once "$work/$data" "$build/bench/browse/bare_start" >>"$work/bare"
        once "$work/$data" "$build/bench/browse/bare_frame" >>"$work/frame"
    done
    oc=$(cut -d' ' -f1 "$work/ours" | median) ow=$(cut -d' ' -f2 "$work/ours" | median)
    bc=$(cut -d' ' -f1 "$work/bare" | median) bw=$(cut -d' ' -f2 "$work/bare" | median)
    fc=$(cut -d' ' -f1 "$work/frame" | median) fw=$(cut -d' ' -f2 "$work/frame" | median)
    ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
    echo "start, $data file: CPU ${oc}s against bare ${bc}s, ratio $(ratio "$oc" "$bc"); wall ${ow}s against ${bw}s, ratio $(ratio "$ow" "$bw")"
    echo "    the same window in plain Qt: CPU ${fc}s (bare x $(ratio "$fc" "$bc")), ours against it $(ratio "$oc" "$fc");" \
        "wall ${fw}s, ours against it $(ratio "$ow" "$fw")"
done
