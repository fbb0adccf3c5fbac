#!/bin/sh
# Times `norvapbk convert` on the benchmark's old files, DAT and TopSpeed, at each count given
# (default 10000 and 100000): wall time and peak memory from /usr/bin/time -v.
# Run by hand: bench/convert/time_convert.sh [BUILD-DIR] [COUNT...]
set -eu
. "$(dirname "$0")/../time_setup.sh"
for count in $counts; do
    mkdir "$work/old$count"
    "$build/bench/convert/write_old_files" "$count" "$work/old$count"
    for kind in DAT TPS; do
        mkdir "$work/run"
        (cd "$work/run" && /usr/bin/time -v "$build/norvapbk" convert "$work/old$count/OLD.$kind" \
            >"$work/out" 2>"$work/time") || { cat "$work/time"; exit 1; }
        wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
        cpu_user=$(sed -n 's/.*User time (seconds): //p' "$work/time")
        cpu_sys=$(sed -n 's/.*System time (seconds): //p' "$work/time")
        rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
        echo "$kind $count: wall $wall, user ${cpu_user}s, sys ${cpu_sys}s, peak RSS $((rss / 1024)) MB: $(cat "$work/out")"
        rm -rf "$work/run"
    done
done
