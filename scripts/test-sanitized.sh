#!/usr/bin/env bash
# Builds a debug tree with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and
# runs every test there; Qt's own assertions are on in such a build too. Slower than
# scripts/test.sh: run it by hand before a release or after touching window lifetimes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVA_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$root/build-asan"
cd "$root/build-asan"
# Qt keeps some allocations until exit by design; leaks are not what this run looks for.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
    ctest --output-on-failure -j2 --timeout 600
