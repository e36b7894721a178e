#!/usr/bin/env bash
# The application's cost when left alone: starts Tonvara against the simulated pedal (under
# xvfb-run when there is no display), waits until it has settled, then reads the process's and each
# thread's utime+stime from /proc over a stretch and reports the share of one core. Reports, asserts
# nothing.
#
#   bench/idle_cost.sh [path/to/Tonvara] [extra application options...]
#   IDLE_SETTLE_SECONDS=15 IDLE_MEASURE_SECONDS=20 IDLE_RUNS=3   (the defaults)
#
# The application runs with a home folder of its own, so the user's settings and files stay untouched.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-"$root/build/release/app/Tonvara"}
shift || true
settle=${IDLE_SETTLE_SECONDS:-15}
measure=${IDLE_MEASURE_SECONDS:-20}
runs=${IDLE_RUNS:-3}

if [ ! -x "$app" ]; then
  echo "idle_cost: no application at $app (build the Tonvara target first)" >&2
  exit 2
fi

ticks=$(getconf CLK_TCK)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# utime+stime (fields 14 and 15) of a /proc stat file; the name field may hold spaces.
cpu_ticks() { # <stat file>
  local stat
  stat=$(cat "$1" 2>/dev/null) || { echo 0; return; }
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

# One line per thread: "<tid> <ticks> <name>".
thread_ticks() { # <pid>
  local task
  for task in /proc/"$1"/task/*; do
    [ -r "$task/stat" ] || continue
    echo "${task##*/} $(cpu_ticks "$task/stat") $(tr ' ' '_' < "$task/comm" 2>/dev/null)"
  done
}

# The application's own process under xvfb-run (xvfb-run and the X server are not counted).
find_app_pid() { # <launcher pid>
  local pid
  for _ in $(seq 1 100); do
    pid=$(pgrep -n -P "$1" -f -- "$app" 2>/dev/null || true)
    [ -n "$pid" ] && { echo "$pid"; return; }
    sleep 0.1
  done
}

run_once() { # <run number> [application options...]
  local n=$1 launcher pid before after b a total
  shift
  local home="$work/home$n"
  mkdir -p "$home"
  if [ -n "${DISPLAY:-}" ]; then
    HOME="$home" "$app" --simulated-pedal --debug-log "$@" >"$work/log$n" 2>&1 &
    launcher=$!
    pid=$launcher
  else
    HOME="$home" xvfb-run -a "$app" --simulated-pedal --debug-log "$@" >"$work/log$n" 2>&1 &
    launcher=$!
    pid=$(find_app_pid "$launcher")
  fi
  if [ -z "$pid" ]; then
    echo "idle_cost: the application did not start" >&2
    kill "$launcher" 2>/dev/null || true
    return 1
  fi

  sleep "$settle"
  local state="connected"
  grep -q "State changed to <Connected>" "$work/log$n" || state="NOT connected when the stretch began"
  before=$(thread_ticks "$pid")
  b=$(cpu_ticks /proc/"$pid"/stat)
  sleep "$measure"
  a=$(cpu_ticks /proc/"$pid"/stat)
  after=$(thread_ticks "$pid")
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "idle_cost: the application ended before the measured stretch did; its output:" >&2
    tail -20 "$work/log$n" >&2
    wait "$launcher" 2>/dev/null || true
    return 1
  fi

  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true

  total=$(( a - b ))
  awk -v t="$total" -v hz="$ticks" -v s="$measure" -v run="$n" \
    -v state="$state" 'BEGIN { printf "run %d: %.2f %% of one core (%s)\n", run, 100.0 * t / hz / s, state }'
  # The threads that used time in the stretch, busiest first.
  join <(sort <<<"$before") <(sort <<<"$after") |
    awk -v hz="$ticks" -v s="$measure" '{ d = $4 - $2; if (d > 0) printf "    %6.2f %%  %s\n", 100.0 * d / hz / s, $3 }' |
    sort -rn
  echo "$total" >>"$work/totals"
}

echo "idle cost of $app (settle ${settle} s, measured over ${measure} s, ${runs} run(s))"
for run in $(seq 1 "$runs"); do
  run_once "$run" "$@"
done
sort -n "$work/totals" | awk -v hz="$ticks" -v s="$measure" \
  '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                        printf "median: %.2f %% of one core\n", 100.0 * m / hz / s }'
