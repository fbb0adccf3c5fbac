# Sourced by the benchmarks that need a server holding a phone book: starts a throwaway cluster
# (as the tests do), fills a data file of CARDS cards with 2 phones each once (kept in
# $NORVA_BENCH_DIR/postgres-CARDS, as time_postgres.sh keeps it) and copies it into the server.
#   server_with_cards BUILD-DIR CARDS   sets $uri; the cluster is stopped when the shell exits
server_with_cards() {
  local build="$1" cards="$2" root work
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  work="${NORVA_BENCH_DIR:-/tmp/norva-bench}/postgres-$cards"
  server_state="$(mktemp -u /tmp/norva-bench-pg.XXXXXX)"
  trap 'bash "'"$root"'/scripts/pg-test-cluster.sh" stop "$server_state"' EXIT
  CI=true bash "$root/scripts/pg-test-cluster.sh" start "$server_state"
  uri="postgresql://postgres@/norva?host=$(cat "$server_state")"
  [ -f "$work/NorvaPBK.db" ] || { echo "filling $work"; "$build/bench/data/bench_postgres" fill "$work" "$cards"; }
  echo "copying $cards cards into the server"
  "$build/norvapbk" copy "$work/NorvaPBK.db" "$uri" >/dev/null
  psql -q -X "$uri" -c "ANALYZE"
}
