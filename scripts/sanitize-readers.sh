#!/usr/bin/env bash
# The old-file readers and the vCard and CSV importers alone, built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/ (nothing of the windows):
# replays the fuzz regressions and the hostile files from disk, then fuzzes each for SECONDS
# (default 60; 0 skips the fuzzing). Installs clang and libFuzzer from Debian when missing.
# usage: scripts/sanitize-readers.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-60}
bash "$root/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-dev 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends clang libclang-rt-dev
fi
build="$root/build-fuzz"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNORVA_BUILD_TESTS=OFF -DNORVA_BUILD_BENCH=OFF -DNORVA_BUILD_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target fuzz_dat fuzz_tps fuzz_vcard fuzz_csv replay_from_disk
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd "$build" && ctest --output-on-failure --timeout 600)
if [ "$seconds" -gt 0 ]; then
  bash "$root/tests/fuzz/run.sh" "$build" "$seconds"
fi
