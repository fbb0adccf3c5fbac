# The start every bench/*/time_*.sh shares, sourced after `set -eu`: the build folder and the
# counts from the arguments ([BUILD-DIR] [COUNT...], default build, 10000 and 100000), and a
# work folder, removed on exit, that holds the settings folder.
build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
counts=${*:-10000 100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NORVAPBK_CONFIG_DIR="$work/config"
mkdir -p "$NORVAPBK_CONFIG_DIR"
