#!/bin/bash
# The configuration window's reads of the mouse, with the real programs and
# the simulated mouse on a private X server and session:
#  - reports to the mouse from a fresh start of HKT75 (the monitor running)
#    until idle, for this build and for BASE (default 6bcf34c, the build
#    before the start-up reads);
#  - exec -> first painted window of both, side by side: ROUNDS interleaved
#    rounds on one server, medians and their ratio;
#  - a flood of 5,000 WM_MOUSE_READ_AGAIN: how soon the window answers
#    meanwhile, and how many reads it cost (this build);
#  - the same with 5,000 WM_CPI_INDEX_CHANGED behind a switch the window
#    left, each of which asks the mouse where it holds the level.
# BASE is built in a temporary git worktree under /tmp (ccache makes a
# repeat quick); this build is BUILD (default build/), built beforehand.
# FIRST_PAINT_ONLY=1 measures the first paint alone.
#   bench/read_runs.sh [ROUNDS]
# Measured on the shared 8-core machine, busy with other builds and tests:
#   fresh start until idle: 22 reports (one run; 6bcf34c: 2, its 0x43 read);
#   exec -> first paint, 12 interleaved rounds: median 222.4 ms against
#   227.2 ms for 6bcf34c (0.98x);
#   5,000 posts of WM_MOUSE_READ_AGAIN (posted in 73 ms): the first answer
#   behind all of them after 98 ms, the next ones in 0.1 ms; 2 read runs.
#   5,000 posts of WM_CPI_INDEX_CHANGED behind a left switch (load 24): the
#   first answer after 54 and 75 ms, 9 reads of the mouse (the build before,
#   one read per report: 5.0 s and hundreds of reads).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-10}
base=${BASE:-6bcf34c}
build=${BUILD:-$here/build}
work=$(mktemp -d /tmp/hkt-readruns-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -x "$build/bin/hkt75-vmouse" ] && HKT75_HID=sim "$build/bin/hkt75-vmouse" stop >/dev/null 2>&1 || true
    git -C "$here" worktree remove --force "$work/base" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

for t in HKT75 HKT75MON hkt75-vmouse bench_firstpaint bench_readflood; do
    [ -x "$build/bin/$t" ] || { echo "build $build/bin/$t first" >&2; exit 2; }
done

echo "# building $base in $work/base" >&2
git -C "$here" worktree add --detach "$work/base" "$base" >/dev/null 2>&1
cmake -S "$work/base" -B "$work/base/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHKT75_BUILD_TESTS=OFF -DHKT75_BUILD_BENCH=OFF >/dev/null
cmake --build "$work/base/build" -j4 --target HKT75 >/dev/null
# The data beside the executable (skin, texts, config.ini) come with its
# build's own targets; whatever is missing is taken from this build.
for f in config.ini kw.local images; do
    [ -e "$work/base/build/bin/$f" ] || cp -r "$build/bin/$f" "$work/base/build/bin/"
done

# A private session: runtime folder, settings, home, X server.
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME/Documents"
chmod 700 "$XDG_RUNTIME_DIR"
export HKT75_HID=sim GSETTINGS_BACKEND=memory QT_QPA_PLATFORM=xcb
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$build/bin/hkt75-vmouse" start >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/HKT75MON" >/dev/null 2>&1 &
pids+=($!)

# The mouse's log: the newest entry's sequence number, and the transfers
# (set/get) after a given one.
last_seq() { "$build/bin/hkt75-vmouse" log | awk 'NF && $1 ~ /^[0-9]+$/ { s = $1 } END { print s + 0 }'; }
transfers_after() {
    "$build/bin/hkt75-vmouse" log | awk -v from="$1" '$1 ~ /^[0-9]+$/ && $1 > from && ($2 == "set" || $2 == "get") { n++ } END { print n + 0 }'
}
rate_reads_after() { # read runs: reads of profile 0's rate byte (0x48, one byte)
    "$build/bin/hkt75-vmouse" log |
        awk -v from="$1" '$1 ~ /^[0-9]+$/ && $1 > from && $2 == "set" && / 02 03 48 00 01 00/ { n++ } END { print n + 0 }'
}
memory_reads_after() { # every read request (the monitor's too)
    "$build/bin/hkt75-vmouse" log |
        awk -v from="$1" '$1 ~ /^[0-9]+$/ && $1 > from && $2 == "set" && / 02 03 / { n++ } END { print n + 0 }'
}
# Nothing reaches the mouse for 3 s (the window's start-up arrival notice
# comes 1.5 s after its start, a retry 0.5 s after a failed read).
await_idle() {
    local s n quiet=0
    s=$(last_seq)
    while [ $quiet -lt 30 ]; do
        sleep 0.1
        n=$(last_seq)
        if [ "$n" = "$s" ]; then quiet=$((quiet + 1)); else quiet=0; s=$n; fi
    done
}
read_the_mouse_after() { # the window read the mouse's active profile (0x43, one byte)
    for _ in $(seq 300); do
        "$build/bin/hkt75-vmouse" log |
            awk -v from="$1" '$1 ~ /^[0-9]+$/ && $1 > from && $2 == "set" && / 02 03 43 00 01 00/ { f = 1 } END { exit !f }' &&
            return 0
        sleep 0.05
    done
    return 1
}
sleep 4 # the monitor opens its readers 1.5 s after its start
await_idle

# ---- reports from a fresh start until idle
[ -n "${FIRST_PAINT_ONLY:-}" ] || for which in base this; do
    exe=$build/bin/HKT75
    [ $which = base ] && exe=$work/base/build/bin/HKT75
    for r in 1 2 3; do
        from=$(last_seq)
        "$exe" >/dev/null 2>&1 &
        w=$!
        read_the_mouse_after "$from" || echo "# $which never read the mouse" >&2
        await_idle
        echo "fresh_start_reports_$which $(transfers_after "$from") reports (round $r)"
        kill $w; wait $w 2>/dev/null || true
        await_idle
    done
done

# ---- exec -> first paint, interleaved
declare -a paint_base paint_this
for r in $(seq "$rounds"); do
    for which in base this; do
        exe=$build/bin/HKT75
        [ $which = base ] && exe=$work/base/build/bin/HKT75
        ms=$("$build/bin/bench_firstpaint" HKT75 "$exe" | awk '{ print $2 }')
        if [ $which = base ]; then paint_base+=("$ms"); else paint_this+=("$ms"); fi
        await_idle
    done
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mb=$(median "${paint_base[@]}")
mt=$(median "${paint_this[@]}")
echo "first_paint_base_all ${paint_base[*]}"
echo "first_paint_this_all ${paint_this[*]}"
echo "first_paint_median_base $mb ms ($base)"
echo "first_paint_median_this $mt ms"
awk -v a="$mt" -v b="$mb" 'BEGIN { printf "first_paint_ratio %.3f\n", a / b }'

# ---- the flood (this build)
[ -z "${FIRST_PAINT_ONLY:-}" ] || exit 0
from=$(last_seq)
"$build/bin/HKT75" >/dev/null 2>&1 &
w=$!
read_the_mouse_after "$from"
await_idle
from=$(last_seq)
"$build/bin/bench_readflood"
await_idle
echo "flood_read_runs $(rate_reads_after "$from") runs"
# The same behind a switch the window left: the mouse is on profile 0, the
# switch names profile 2, and level 3 is neither's (a factory profile's level
# is its number).
from=$(last_seq)
"$build/bin/bench_readflood" left 2 3 | sed 's/^flood_/left_flood_/'
await_idle
echo "left_flood_reads $(memory_reads_after "$from") reads"
kill $w; wait $w 2>/dev/null || true
