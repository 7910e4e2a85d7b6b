#!/usr/bin/env bash
# CPU of the real pet left alone while it stands on a window's title bar (PET_FREE_ROAM=true) against the same
# pet put at the same place with the switch off, on one virtual display under openbox with one xterm below the
# pet. Each run measures both pets, one after the other (never side by side); the summary gives medians.
#
# Usage: bench/measure_free_roam.sh [build folder=build]     (needs launch_pet and tavi in the build folder)
# Environment: MEASURE_RUNS=3, MEASURE_IDLE_SECONDS=60 (CPU window), MEASURE_SETTLE_SECONDS=8 (wait after the
# start), MEASURE_MODE=normal (PET_ACTIVITY_MODE of both pets; quiet leaves out the idle walks).
set -euo pipefail
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
runs="${MEASURE_RUNS:-3}"
idle_s="${MEASURE_IDLE_SECONDS:-60}"
settle_s="${MEASURE_SETTLE_SECONDS:-8}"
mode="${MEASURE_MODE:-normal}"
# A display no other program uses (a shared one would let another run's windows and ends reach these pets).
display_number=$((700 + RANDOM % 90))
while [[ -e "/tmp/.X${display_number}-lock" || -e "/tmp/.X11-unix/X${display_number}" ]]; do
    display_number=$((display_number + 1))
done
display=":${display_number}"
for tool in Xvfb openbox xterm xprop; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps installs it)" >&2; exit 2; }
done
# cpu_ns
source "$(dirname "${BASH_SOURCE[0]}")/process_figures.sh"

work="$(mktemp -d -t velquin-free-roam.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n "${MEASURE_KEEP:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.txt" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
kill -0 "${pids[0]}" 2>/dev/null || { echo "Xvfb did not start on $display:" >&2; cat "$work/xvfb.txt" >&2; exit 1; }
openbox >"$work/openbox.txt" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xterm -T ground -geometry 60x10+300+400 -e sleep 100000 >/dev/null 2>&1 &
pids+=($!)
sleep 2

# One pet in its own folder with `roam` (true/false); prints "percent y" (its CPU over the window and where its
# window stands, from its status file).
measure_one() {
    local roam="$1" folder="$work/pet-$1-$2"
    mkdir -p "$folder"/{home,cache,config,data,runtime}
    chmod 700 "$folder/runtime"
    cp "$build/launch_pet" "$folder/"
    ln -s "$build/tavi" "$folder/tavi"
    date +%s.%N >"$folder/pet_startup_seen.txt"
    printf '[DEFAULT]\nDEEPSEEK_API_KEY=\nPET_FREE_ROAM=%s\nPET_ACTIVITY_MODE=%s\n' "$roam" "$mode" >"$folder/pet_config.ini"
    (
        cd "$folder"
        unset PET_DEBUG PET_FORCE_VISIBLE PET_FORCE_FALLBACK_WINDOW QT_QPA_PLATFORM DEEPSEEK_API_KEY
        export HOME="$folder/home" XDG_CACHE_HOME="$folder/cache" XDG_CONFIG_HOME="$folder/config"
        export XDG_DATA_HOME="$folder/data" XDG_RUNTIME_DIR="$folder/runtime"
        exec ./launch_pet --renderer tavi --x 360 --y 40 --no-chat >"$folder/out.txt" 2>&1
    ) &
    local pid=$!
    sleep "$settle_s"
    local before after t0 t1
    before=$(cpu_ns "$pid")
    t0=$EPOCHREALTIME
    sleep "$idle_s"
    after=$(cpu_ns "$pid")
    t1=$EPOCHREALTIME
    local y
    y=$(grep -o '"y": *-\?[0-9.]*' "$folder/pet_status.json" | grep -o -- '-\?[0-9.]*$' || echo '?')
    if ! kill "$pid" 2>/dev/null; then
        echo "the pet ended during its window:" >&2
        tail -3 "$folder/out.txt" >&2
    fi
    wait "$pid" 2>/dev/null || true
    awk -v a="$before" -v b="$after" -v t0="$t0" -v t1="$t1" -v y="$y" \
        'BEGIN { printf "%.3f %s\n", (b - a) / 1e7 / (t1 - t0), y }'
}

on=()
off=()
for run in $(seq "$runs"); do
    read -r cpu y < <(measure_one true "$run")
    on+=("$cpu")
    echo "run $run  free roam on : cpu ${cpu}%  window y ${y}"
    read -r cpu y < <(measure_one false "$run")
    off+=("$cpu")
    echo "run $run  free roam off: cpu ${cpu}%  window y ${y}"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median CPU over ${idle_s} s in ${mode} mode (percent of one core): on $(median "${on[@]}"), off $(median "${off[@]}")"
