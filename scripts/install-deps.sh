#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
# python3-vobject: a second vCard parser that the tests check our vCard export against.
# postgresql: the throwaway server the tests of the server driver start (libpq-dev: its client).
# fonts-droid-fallback: a font for Chinese and Japanese names, which the reports draw with a stand-in
# font. zlib1g-dev: the PDF writer's compression. libcairo2-dev: the PDF floor in bench/reports.
packages=(cmake ninja-build g++ qt6-base-dev libsqlite3-dev libpq-dev postgresql fonts-liberation libbenchmark-dev
  poppler-utils python3-vobject zlib1g-dev libcairo2-dev fonts-droid-fallback)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
