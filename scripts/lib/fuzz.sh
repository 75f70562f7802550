# The common part of the fuzz scripts (sourced): arguments, the clang build of the targets and
# libFuzzer runs that end the script with status 1 when any target found something.
#   fuzz_args NAME DEFAULT_BUILD_DIR "$@"     sets name, build (or $QX_FUZZ_BUILD_DIR), seconds
#                                             (first argument, default 60) and targets (the rest)
#   fuzz_build CMAKE_ARGS... -- TARGET...      configures once with clang, builds the targets
#   fuzz_run BINARY CORPUS LIBFUZZER_ARGS...   runs one target for `seconds`
#   fuzz_exit                                  exits with the runs' status
fuzz_args() {
  name="$1"
  build="${QX_FUZZ_BUILD_DIR:-$2}"
  shift 2
  seconds="${1:-60}"
  shift || true
  targets=("$@")
  status=0
}

fuzz_build() {
  local configure=()
  while (($#)) && [ "$1" != -- ]; do configure+=("$1"); shift; done
  shift
  command -v clang++ >/dev/null || { echo "$name: clang++ is needed (apt-get install clang)" >&2; exit 2; }
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQX_FUZZ=ON -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=OFF "${configure[@]}"
  fi
  cmake --build "$build" -j "${QX_JOBS:-1}" --target "$@"
}

fuzz_run() {
  local binary="$1" corpus="$2" label
  shift 2
  label=$(basename "$binary")
  echo "== $label: $seconds s"
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$binary" -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$build/crash-${label#fuzz_}-" "$@" \
      "$corpus"; then
    echo "$label: FAILED (artifacts in $build)" >&2
    status=1
  fi
}

fuzz_exit() {
  exit "$status"
}
