#!/usr/bin/env bash
# Set up, build with AddressSanitizer and UndefinedBehaviorSanitizer and run
# every test. The same build links the libraries once more with link-time
# optimisation (odr_check), which fails on a second, different definition of a
# type or a function. Before them, scripts/check_layers.py checks the includes
# against the rank map of docs/architecture.md (every include runs down the
# ranks) and the largest group of modules that include each other against its
# limit. All three
# always run; the script fails if any failed. The benchmarks are built too
# (they are run by hand), so that a change that breaks one is seen here.
set -euo pipefail
cd "$(dirname "$0")"
start=$(date +%s)
scripts/setup.sh
jobs=$(nproc)
layers=0
python3 scripts/check_layers.py || layers=$?
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
      -DXUT_SANITIZE=ON -DXUT_ODR_CHECK=ON -DXUT_BENCH=ON
build=0
# -k 0: a failed odr_check link leaves every test program built.
cmake --build build-test -j "$jobs" -- -k 0 || build=$?
tests=0
# Most tests spend their time waiting for peers, terminals and clocks, so
# two of them run at once per core.
ctest --test-dir build-test --output-on-failure -j "$((jobs * 2))" || tests=$?
echo "test.sh: $(( $(date +%s) - start )) s on $jobs cores; layers $layers, build $build, tests $tests"
[ "$layers" -eq 0 ] && [ "$build" -eq 0 ] && [ "$tests" -eq 0 ]
