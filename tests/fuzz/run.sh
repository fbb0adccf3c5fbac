#!/bin/bash
# Runs the fuzz targets two at a time, seeded with the format samples, the importers' test files
# and the regression inputs. Exits 1 when a target found a crash (kept in its crashes folder).
# usage: tests/fuzz/run.sh BUILD_DIR [SECONDS [TARGET...]]   (BUILD_DIR configured with NORVA_BUILD_FUZZ=ON)
set -eu
build=$(realpath "$1")
seconds=${2:-600}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(dat tps vcard csv)
here=$(cd "$(dirname "$0")" && pwd)
samples=${NORVA_SAMPLES:-$here/../../../shared/formats/samples}
work=$build/fuzz-work
for t in "${targets[@]}"; do mkdir -p "$work/corpus-$t" "$work/crashes-$t"; done

if [ -d "$samples/tps" ] && [ -d "$work/corpus-tps" ]; then
  cp -n "$samples"/tps/* "$work/corpus-tps/" 2>/dev/null || true
fi
if [ -d "$samples/dat" ] && [ -d "$work/corpus-dat" ]; then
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
[ -d "$work/corpus-vcard" ] && cp -n "$here"/../exchange/data/*.vcf "$work/corpus-vcard/" 2>/dev/null || true
[ -d "$work/corpus-csv" ] && cp -n "$here"/../exchange/data/*.csv "$work/corpus-csv/" 2>/dev/null || true
for t in "${targets[@]}"; do
  cp -n "$here"/regressions/$t/* "$work/corpus-$t/" 2>/dev/null || true
done

# The time-out is wall-clock time: on a shared machine at low priority an input that takes a
# second under the sanitizers can wait ten; 30 seconds still catches a loop.
fuzz() {
  (cd "$work/crashes-$1" && "$build/tests/fuzz/fuzz_$1" -max_total_time="$seconds" \
      -max_len=65536 -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
      "$work/corpus-$1" > "$work/fuzz_$1.log" 2>&1) || true
}
running=0
for t in "${targets[@]}"; do
  fuzz "$t" &
  running=$((running + 1))
  if [ $running -eq 2 ]; then wait -n; running=$((running - 1)); fi
done
wait
found=0
for t in "${targets[@]}"; do
  echo "== fuzz_$t"
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY' "$work/fuzz_$t.log" || true
  if [ -n "$(ls "$work/crashes-$t")" ]; then
    ls "$work/crashes-$t"
    found=1
  fi
done
exit $found
