#!/usr/bin/env bash
# Builds Tonvara (release, in build/release) and starts it. Installs what is missing first.
#
#   scripts/run.sh                      the application on the system's MIDI ports
#   scripts/run.sh --simulated-pedal    against the simulated pedal and the local fixture server
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
fi

cmake -S "$root" -B build/release -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTONVARA_BUILD_APP=ON -DTONVARA_BUILD_TESTS=OFF \
  -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" >/dev/null
cmake --build build/release --target Tonvara -j "$(nproc)"

if [ -z "${DISPLAY:-}" ]; then
  echo "No X display (DISPLAY is not set): start it from a desktop session, or under xvfb-run." >&2
  exit 1
fi
exec build/release/app/Tonvara "$@"
