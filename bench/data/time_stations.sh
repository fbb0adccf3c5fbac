#!/usr/bin/env bash
# STATIONS stations, each a process, on one phone book of CARDS cards for SECONDS seconds: keys
# in the locator at 5 a second, a save every 10 seconds, some over cards another station changed
# meanwhile (bench_stations.cpp says what each does); then the key-to-page and save times and
# the check that no save was lost and every conflict was said.
#   bench/data/time_stations.sh BUILD-DIR [CARDS=1000000] [SECONDS=60] [STATIONS=20] [STORE=server|file]
# STATIONS may be a list ("1 5 20"): one run after another on the same phone book.
# STORE=server: a throwaway PostgreSQL cluster; file: a copy of the data file, on a local disk.
set -euo pipefail
build="$(cd "${1:?usage: time_stations.sh BUILD-DIR [CARDS] [SECONDS] [STATIONS] [server|file]}" && pwd)"
cards="${2:-1000000}"
seconds="${3:-60}"
stations="${4:-20}"
store="${5:-server}"
hot="${HOT:-20}" # cards every station saves now and then, so that saves meet
here="$(dirname "$0")"
logs="$(mktemp -d /tmp/norva-stations.XXXXXX)"
cleanup() { rm -rf "$logs"; }
if [ "$store" = server ]; then
  source "$here/server_cards.sh"
  server_with_cards "$build" "$cards"
  trap 'cleanup; bash "'"$here"'/../../scripts/pg-test-cluster.sh" stop "$server_state"' EXIT
  target="$uri"
else
  trap cleanup EXIT
  work="${NORVA_BENCH_DIR:-/tmp/norva-bench}/postgres-$cards"
  [ -f "$work/NorvaPBK.db" ] || { echo "filling $work"; "$build/bench/data/bench_postgres" fill "$work" "$cards"; }
  cp "$work/NorvaPBK.db" "$logs/NorvaPBK.db"
  target="$logs/NorvaPBK.db"
fi
status=0
for count in $stations; do
  echo
  echo "$count stations, $cards cards ($store), $seconds s, $(nproc) cores"
  rm -f "$logs"/station-*.log
  pids=()
  for i in $(seq 1 "$count"); do
    "$build/bench/data/bench_stations" station "$target" "$i" "$seconds" "$hot" "$logs/station-$i.log" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || { echo "a station ended with an error" >&2; status=1; }; done
  "$build/bench/data/bench_stations" check "$target" "$logs"/station-*.log || status=1
done
exit "$status"
