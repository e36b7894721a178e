#!/usr/bin/env bash
# Builds and runs every test of Tonvara: the GoogleTest suites with AddressSanitizer and
# UndefinedBehaviorSanitizer, the threading suites with ThreadSanitizer, each fuzz harness briefly
# from its seed corpus, and the benchmarks once in a release build.
#
#   scripts/test.sh              everything
#   TONVARA_STEPS="asan fuzz"    only the named steps (asan tsan fuzz bench)
#   TONVARA_FUZZ_SECONDS=5       time per fuzz harness
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"

steps=${TONVARA_STEPS:-"asan tsan fuzz bench"}
fuzz_seconds=${TONVARA_FUZZ_SECONDS:-5}
jobs=$(nproc)

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # juce_core uses __DATE__/__TIME__; precompiled headers need the other two.
  export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
fi

configure() { # <dir> <cmake args...>
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" -DTONVARA_WERROR=ON "$@" >/dev/null
}

run_step() { echo "== $1"; }

# The targets of one source file each (fuzz/fuzz_*.cpp, bench/bench_*.cpp): a step builds only those
# and what they link, not the application.
targets_of() { # <glob>
  local f
  for f in $1; do [ -e "$f" ] && basename "$f" .cpp; done
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-"detect_leaks=1:abort_on_error=0:strict_string_checks=1"}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
export TSAN_OPTIONS=${TSAN_OPTIONS:-"halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt"}

for step in $steps; do
  case $step in
    asan)
      run_step "tests with AddressSanitizer and UndefinedBehaviorSanitizer"
      configure build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
        -DCMAKE_C_FLAGS="-O1 -fsanitize=address,undefined -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -fuse-ld=lld"
      cmake --build build/asan -j "$jobs"
      (cd build/asan && xvfb-run -a ctest --output-on-failure -j "$jobs")
      ;;
    tsan)
      run_step "threading suites with ThreadSanitizer (the shell's among them)"
      # Without the application executable; the application library and its tests are built.
      configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DTONVARA_BUILD_APP=OFF \
        -DCMAKE_CXX_FLAGS="-O1 -fsanitize=thread" -DCMAKE_C_FLAGS="-O1 -fsanitize=thread" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread -fuse-ld=lld"
      cmake --build build/tsan -j "$jobs"
      # The shell's threaded suites are among them: they need a display.
      (cd build/tsan && xvfb-run -a ctest --output-on-failure -j "$jobs" -L tsan)
      ;;
    fuzz)
      run_step "fuzz harnesses, ${fuzz_seconds}s each"
      configure build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTONVARA_BUILD_TESTS=OFF -DTONVARA_BUILD_APP=OFF -DTONVARA_BUILD_FUZZ=ON \
        -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined" \
        -DCMAKE_C_FLAGS="-O1 -g -fsanitize=address,undefined,fuzzer-no-link" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -fuse-ld=lld"
      mapfile -t fuzz_targets < <(targets_of "fuzz/fuzz_*.cpp")
      [ ${#fuzz_targets[@]} -gt 0 ] && cmake --build build/fuzz -j "$jobs" --target "${fuzz_targets[@]}"
      # The harnesses run side by side, each on one core.
      names=(); pids=()
      for harness in build/fuzz/fuzz/fuzz_*; do
        [ -x "$harness" ] || continue
        name=$(basename "$harness"); name=${name#fuzz_}
        work="build/fuzz/corpus-run/$name"
        rm -rf "$work"; mkdir -p "$work"
        [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
        "$harness" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" 2>"build/fuzz/$name.log" &
        names+=("$name"); pids+=("$!")
      done
      fuzz_failed=0
      for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
          echo "-- ${names[$i]}"
        else
          echo "-- ${names[$i]} FAILED"; tail -60 "build/fuzz/${names[$i]}.log"; fuzz_failed=1
        fi
      done
      [ "$fuzz_failed" -eq 0 ] || exit 1
      ;;
    bench)
      run_step "benchmarks (release build, one short run each)"
      configure build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DTONVARA_BUILD_TESTS=OFF -DTONVARA_BUILD_BENCH=ON -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld"
      mapfile -t bench_targets < <(targets_of "bench/bench_*.cpp")
      [ ${#bench_targets[@]} -gt 0 ] && cmake --build build/release -j "$jobs" --target "${bench_targets[@]}"
      # Some show windows: without a display they run under Xvfb.
      display=(); [ -z "${DISPLAY:-}" ] && display=(xvfb-run -a)
      for bench in build/release/bench/bench_*; do
        [ -x "$bench" ] || continue
        echo "-- $(basename "$bench")"
        "${display[@]}" "$bench" --benchmark_min_time=0.05
      done
      # The application left alone against the simulated pedal: one measured run, reported.
      cmake --build build/release -j "$jobs" --target Tonvara
      echo "-- idle_cost"
      IDLE_RUNS=1 bench/idle_cost.sh build/release/app/Tonvara
      # A quit with an unsaved edit on the Editor page: until the window has gone and the process ended.
      echo "-- quit_time"
      python3 bench/quit_time.py build/release/app/Tonvara 3
      ;;
    *) echo "unknown step: $step" >&2; exit 2 ;;
  esac
done
echo "== all tests passed"
