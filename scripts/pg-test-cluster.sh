#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: made in a temporary folder owned by the postgres
# user (the server refuses to run as root), listening only on a Unix socket in that folder.
#   pg-test-cluster.sh start STATEFILE   starts one and writes its folder into STATEFILE
#   pg-test-cluster.sh stop STATEFILE    stops it and removes the folder and STATEFILE
# Outside CI a cluster that cannot start leaves STATEFILE absent and the tests that need it
# skip; under CI=true it fails the run.
set -uo pipefail
action="${1:-}"
state="${2:-}"
[ -n "$action" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATEFILE" >&2; exit 2; }

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

fail() {
  echo "pg-test-cluster: $*" >&2
  [ -n "${dir:-}" ] && rm -rf "$dir"
  rm -f "$state"
  if [ "${CI:-}" = "true" ]; then exit 1; fi
  echo "pg-test-cluster: the PostgreSQL tests will skip" >&2
  exit 0
}

case "$action" in
start)
  rm -f "$state"
  bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
  [ -x "$bindir/initdb" ] || fail "no PostgreSQL server installed (apt-get install postgresql)"
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then fail "no postgres user to run the server as"; fi
  dir="$(mktemp -d /tmp/norva-pg.XXXXXX)" || fail "cannot make a temporary folder"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  chmod 755 "$dir"
  as_postgres "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
    >"$dir/initdb.log" 2>&1 || fail "initdb failed: $(tail -n3 "$dir/initdb.log")"
  # Nothing here must outlive the run: no fsync, no TCP.
  as_postgres "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    start >/dev/null 2>&1 || fail "the server did not start: $(tail -n3 "$dir/server.log" 2>/dev/null)"
  "$bindir/psql" -q -X -h "$dir" -U postgres -d postgres -c "CREATE DATABASE norva" >/dev/null 2>&1 ||
    fail "cannot create the tests' database"
  echo "$dir" >"$state"
  echo "pg-test-cluster: running on the socket in $dir"
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir="$(cat "$state")"
  bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
  case "$dir" in /tmp/norva-pg.*) ;; *) echo "pg-test-cluster: refusing to remove $dir" >&2; exit 1 ;; esac
  as_postgres "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$dir" "$state"
  ;;
*) echo "usage: $0 start|stop STATEFILE" >&2; exit 2 ;;
esac
