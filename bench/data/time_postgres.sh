#!/usr/bin/env bash
# The server driver's figures on a throwaway cluster: `copy` of a data file of CARDS cards (2
# phones each) into the server (with its search index), its time and peak memory; then a page of
# 30 cards with their first phones through the data layer and raw through libpq, p50 and p99;
# then the first page of searches, p50.
#   bench/data/time_postgres.sh BUILD-DIR [CARDS]
set -euo pipefail
build="$(cd "${1:?usage: time_postgres.sh BUILD-DIR [CARDS]}" && pwd)"
cards="${2:-1000000}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="${NORVA_BENCH_DIR:-/tmp/norva-bench}/postgres-$cards"
state="$(mktemp -u /tmp/norva-bench-pg.XXXXXX)"
trap 'bash "$root/scripts/pg-test-cluster.sh" stop "$state"' EXIT
CI=true bash "$root/scripts/pg-test-cluster.sh" start "$state"
socket="$(cat "$state")"
uri="postgresql://postgres@/norva?host=$socket"
[ -f "$work/NorvaPBK.db" ] || { echo "filling $work"; "$build/bench/data/bench_postgres" fill "$work" "$cards"; }
echo "copy of $cards cards, $((cards * 2)) phones, file to server:"
/usr/bin/time -f "  %e s elapsed, peak memory %M KB" "$build/norvapbk" copy "$work/NorvaPBK.db" "$uri"
# As autovacuum leaves a table a while after a load: statistics, and the pages marked all-visible.
psql -q -X "$uri" -c "VACUUM ANALYZE"
psql -q -X "$uri" -c "SELECT pg_size_pretty(pg_total_relation_size('searchword')) AS \"search index\", pg_size_pretty(pg_total_relation_size('name') + pg_total_relation_size('phone')) AS \"cards and phones\""
"$build/bench/data/bench_postgres" page "$uri" 2000
"$build/bench/data/bench_postgres" find "$uri"
