#!/bin/bash
# Runs both fuzz targets side by side, seeded with the format samples and the regression inputs.
# usage: tests/fuzz/run.sh BUILD_DIR [SECONDS]   (BUILD_DIR configured with NORVA_BUILD_FUZZ=ON)
set -eu
build=$(realpath "$1")
seconds=${2:-600}
here=$(cd "$(dirname "$0")" && pwd)
samples=${NORVA_SAMPLES:-$here/../../../shared/formats/samples}
work=$build/fuzz-work
mkdir -p "$work/corpus-dat" "$work/corpus-tps" "$work/crashes-dat" "$work/crashes-tps"

if [ -d "$samples/tps" ]; then
  cp -n "$samples"/tps/* "$work/corpus-tps/" 2>/dev/null || true
fi
if [ -d "$samples/dat" ]; then
  # A DAT input is: u32 LE length of the .DAT part, the .DAT file, then its .MEM file.
  for dat in "$samples"/dat/*.dat; do
    mem="${dat%.*}.mem"
    out="$work/corpus-dat/$(basename "$dat")"
    python3 - "$dat" "$mem" "$out" <<'PY'
import os, struct, sys
dat = open(sys.argv[1], 'rb').read()
mem = open(sys.argv[2], 'rb').read() if os.path.exists(sys.argv[2]) else b''
open(sys.argv[3], 'wb').write(struct.pack('<I', len(dat)) + dat + mem)
PY
  done
fi
cp -n "$here"/regressions/dat/* "$work/corpus-dat/" 2>/dev/null || true
cp -n "$here"/regressions/tps/* "$work/corpus-tps/" 2>/dev/null || true

# The time-out is wall-clock time: on a shared machine at low priority an input that takes a
# second under the sanitizers can wait ten; 30 seconds still catches a loop.
for reader in dat tps; do
  (cd "$work/crashes-$reader" && "$build/tests/fuzz/fuzz_$reader" -max_total_time="$seconds" \
      -max_len=65536 -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
      "$work/corpus-$reader" > "$work/fuzz_$reader.log" 2>&1) &
done
wait
for reader in dat tps; do
  echo "== fuzz_$reader"
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY' "$work/fuzz_$reader.log" || true
  ls "$work/crashes-$reader"
done
