#!/usr/bin/env bash
# Another station's save to this station's browse with the phone book on a server: a throwaway
# PostgreSQL cluster holding CARDS cards, then bench_liverefresh against it (p50, p90, p99).
#   bench/browse/time_liverefresh.sh BUILD-DIR [CARDS=100000] [SAVES=200]
set -euo pipefail
build="$(cd "${1:?usage: time_liverefresh.sh BUILD-DIR [CARDS] [SAVES]}" && pwd)"
cards="${2:-100000}"
saves="${3:-200}"
source "$(dirname "$0")/../data/server_cards.sh"
server_with_cards "$build" "$cards"
QT_QPA_PLATFORM=offscreen "$build/bench/browse/bench_liverefresh" "$saves" "$cards" "$uri"
