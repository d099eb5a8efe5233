#!/usr/bin/env bash
# Set up, build a release build and start the tool with its demo application.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-release -j "$(nproc)"
exec build-release/panelwright /firstrun "$@"
