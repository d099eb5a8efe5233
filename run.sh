#!/usr/bin/env bash
# Set up, build a release build and start the tool with its demo application.
set -euo pipefail
# An application file named relative to the caller's folder stays the same
# file after the change of folder below.
args=()
for a in "$@"; do
  case "$a" in
    /*) ;;
    *.[xX][uU][tT] | *.[qQ][vV][rR] | *.[tT][xX][tT]) a="$PWD/$a" ;;
  esac
  args+=("$a")
done
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-release -j "$(nproc)"
exec build-release/panelwright /firstrun ${args[@]+"${args[@]}"}
