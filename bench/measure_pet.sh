#!/usr/bin/env bash
# Whole-process figures of the real pet next to the toolkit's floor (bench/bare_qt_window: one frameless 100 x 160
# Qt window), both on one virtual display in the same run: time from exec to the window being mapped (first start
# with an empty state and cache folder, second start with the folders the first one left), CPU left alone in normal
# mode, in quiet mode and while animating (lively mode), and resident memory. Several runs; the summary gives medians.
# A third program, the bare window woken by an empty timer once a second ("tick" rows), gives the CPU floor of any
# program that must wake once a second, as the pet does for its status file. A fourth ("write" rows) also replaces a
# status-sized file in its folder on each wake, the way the pet writes pet_status.json (a fresh temporary file,
# swapped with the old one): the floor of any program that must publish its status once a second. A fifth ("label")
# shows one label of Chinese text: the memory floor of showing text, to which the pet's memory after its first
# speech bubble is compared (the pet is made to say a line after the normal-mode window; "rssB" in the summary).
#
# Usage: bench/measure_pet.sh [build folder=build]     (builds nothing: needs launch_pet, tavi and
#                                                       velquin_bare_qt_window in the build folder)
# Environment (seconds unless said otherwise):
#   MEASURE_RUNS=3            runs
#   MEASURE_IDLE_SECONDS=60   CPU window, normal mode (blinks and idle picks included)
#   MEASURE_QUIET_SECONDS=60  CPU window, quiet mode
#   MEASURE_LIVELY_SECONDS=30 CPU window, lively mode
#   MEASURE_SETTLE_SECONDS=5  wait after a start or a mode change before a window opens
#   MEASURE_STARTS=5          second starts of each program per run (alternating, the run's median is reported)
#   MEASURE_SESSION_BUS=1     run everything on a private session bus (dbus-run-session), as on a desktop; 0: none
#   MEASURE_DISPLAY           X display to use (default: a random one from :900 up)
#   MEASURE_PET_ARGS          pet arguments (default "--renderer tavi", the built-in character as ./run shows it;
#                             the build's generated packs are beside it, so "--renderer source" and others work too)
#   MEASURE_PET_CONFIG        lines of the pet's pet_config.ini [DEFAULT] section (e.g. "PET_IDLE_LIFE=false";
#                             separate several with a newline); none by default
#   MEASURE_KEEP=1            keep the run folders (state, cache, program output) instead of deleting them
#   MEASURE_BREAKDOWN=1       also print resident memory by mapping (libraries, heap, anonymous) for both, and
#                             after the first bubble for the pet and the label floor
#   MEASURE_COMPOSITOR=1      run picom (xrender) on the display, so the pet picks its Qt window; the X server's and
#                             the compositor's CPU over each window are printed beside the programs' (they serve
#                             all programs on the display, the floors included)
# Quick look (about two minutes): MEASURE_RUNS=2 MEASURE_IDLE_SECONDS=10 MEASURE_QUIET_SECONDS=10 \
#   MEASURE_LIVELY_SECONDS=10 MEASURE_SETTLE_SECONDS=3 bench/measure_pet.sh
#
# How: each run copies launch_pet into a throwaway program folder (a build-tree pet keeps its state beside the
# executable) with HOME and the XDG folders inside it, so no user file is read or written. Map times come from
# `xev -root -event substructure` (MapNotify as the server handles the map request) against the time taken just
# before exec; the window is matched to the process by _NET_WM_PID. CPU is the sum of the threads' run time in
# /proc/PID/task/*/schedstat (nanoseconds) over the window; memory is /proc/PID/smaps_rollup (Rss, Anonymous; the
# rest is file-backed or shared), taken on the second start after the normal-mode window, and on the first start
# after settling. Second starts are timed on their own: pet and bare window take turns (which one goes first
# alternates), each started a second after the last one ended and ended once mapped, so neither starts beside the
# other's work; single starts on a busy virtual display vary by tens of milliseconds.
set -euo pipefail
# A desktop session always has a session bus, and Qt's accessibility connects to it as the first window is shown.
# Without one, Qt's D-Bus library first tries to start one (a fork and exec of dbus-launch), which only headless
# machines pay (MEASURE_SESSION_BUS=0 measures that).
if [[ "${MEASURE_SESSION_BUS:-1}" == 1 && -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] \
    && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
runs="${MEASURE_RUNS:-3}"
idle_s="${MEASURE_IDLE_SECONDS:-60}"
quiet_s="${MEASURE_QUIET_SECONDS:-60}"
lively_s="${MEASURE_LIVELY_SECONDS:-30}"
settle_s="${MEASURE_SETTLE_SECONDS:-5}"
starts="${MEASURE_STARTS:-5}"
display="${MEASURE_DISPLAY:-:$((900 + RANDOM % 90))}"
read -r -a pet_args <<<"${MEASURE_PET_ARGS:---renderer tavi}"

for file in launch_pet velquin_bare_qt_window tavi; do
    [[ -e "$build/$file" ]] || { echo "build first: $build/$file is missing" >&2; exit 2; }
done
for tool in Xvfb xev xprop stdbuf; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps installs it)" >&2; exit 2; }
done

work="$(mktemp -d -t velquin-measure.XXXXXX)"
maps="$work/maps.txt"
: >"$maps"
xvfb_pid=""
xev_pid=""
running=()
cleanup() {
    for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [[ -n "$xev_pid" ]]; then kill "$xev_pid" 2>/dev/null || true; fi
    if [[ -n "$picom_pid" ]]; then kill "$picom_pid" 2>/dev/null || true; fi
    if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    if [[ "${MEASURE_KEEP:-0}" == 1 ]]; then echo "run folders kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.txt" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xprop -display "$display" -root >/dev/null 2>&1 && break; sleep 0.1; done
# One line per mapped top-level window: "<wall-clock time> <window id>".
DISPLAY="$display" stdbuf -oL xev -root -event substructure 2>/dev/null | {
    when=""
    while IFS= read -r line; do
        if [[ "$line" == MapNotify* ]]; then
            when=$EPOCHREALTIME
        elif [[ -n "$when" && "$line" =~ window\ (0x[0-9a-f]+) ]]; then
            echo "$when ${BASH_REMATCH[1]}"
            when=""
        fi
    done
} >>"$maps" &
xev_pid=$!
sleep 0.5
picom_pid=""
if [[ "${MEASURE_COMPOSITOR:-0}" == 1 ]]; then
    command -v picom >/dev/null || { echo "missing: picom (scripts/install-deps installs it)" >&2; exit 2; }
    DISPLAY="$display" picom --backend xrender --config /dev/null >"$work/picom.txt" 2>&1 &
    picom_pid=$!
    sleep 2 # picom takes the compositing selection within a second; the pet looks for it as it starts
    kill -0 "$picom_pid" 2>/dev/null || { echo "picom ended:" >&2; tail -5 "$work/picom.txt" >&2; exit 1; }
fi

# Starts a program in `folder` with a private HOME and XDG folders; sets started_pid and started_ms (exec to map).
start_timed() {
    local folder="$1"
    shift
    local before
    before=$(wc -l <"$maps")
    (
        cd "$folder"
        unset PET_DEBUG PET_FORCE_VISIBLE PET_FORCE_FALLBACK_WINDOW QT_QPA_PLATFORM DEEPSEEK_API_KEY
        export DISPLAY="$display" HOME="$folder/home" XDG_CACHE_HOME="$folder/cache" XDG_CONFIG_HOME="$folder/config"
        export XDG_DATA_HOME="$folder/data" XDG_RUNTIME_DIR="$folder/runtime"
        echo "$EPOCHREALTIME" >"$folder/exec_time"
        exec "$@" >>"$folder/out.txt" 2>&1
    ) &
    local pid=$!
    # The map time comes from xev; looking for it only later keeps the script's own processes off the CPU while
    # the program starts.
    sleep 0.3
    local deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)); do
        kill -0 "$pid" 2>/dev/null || { echo "ended before its window was mapped: $*" >&2; tail -5 "$folder/out.txt" >&2; exit 1; }
        local when window owner
        while read -r when window; do
            owner=$(xprop -display "$display" -id "$window" _NET_WM_PID 2>/dev/null | awk '{print $NF}')
            if [[ "$owner" == "$pid" ]]; then
                started_pid=$pid
                started_ms=$(awk -v e="$(cat "$folder/exec_time")" -v m="$when" 'BEGIN {printf "%.1f", 1000 * (m - e)}')
                return
            fi
        done < <(tail -n +"$((before + 1))" "$maps")
        sleep 0.05
    done
    echo "no window mapped within 30 s: $*" >&2
    exit 1
}

# cpu_ns, memory_mib, memory_by_mapping
source "$(dirname "${BASH_SOURCE[0]}")/process_figures.sh"
# CPU of each pid over `seconds`, in percent of one core, into the array `cpu`.
cpu_percent() {
    local seconds="$1"
    shift
    local -a before=()
    local pid
    for pid in "$@"; do before+=("$(cpu_ns "$pid")"); done
    local t0=$EPOCHREALTIME
    sleep "$seconds"
    local t1=$EPOCHREALTIME i=0
    cpu=()
    for pid in "$@"; do
        kill -0 "$pid" 2>/dev/null || { echo "process $pid died during the measurement" >&2; exit 1; }
        cpu+=("$(awk -v a="${before[i]}" -v b="$(cpu_ns "$pid")" -v t0="$t0" -v t1="$t1" \
            'BEGIN {printf "%.3f", 100 * (b - a) / 1e9 / (t1 - t0)}')")
        i=$((i + 1))
    done
}
send_command() {
    local folder="$1" record="$2"
    printf '%s' "${record%\}}, \"created_at\": $EPOCHREALTIME}" >"$folder/pet_command.tmp"
    mv -f "$folder/pet_command.tmp" "$folder/pet_command.json"
}
stop_pet() {
    local folder="$1" pid="$2"
    send_command "$folder" '{"action": "quit", "text": ""}'
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
# Median of the arguments.
median_of() {
    printf '%s\n' "$@" | sort -g | awk '
        {v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
stop_bare() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

rows=()
# The line the pet says, and the label floor shows.
bubble_line="你好呀，今天也要开开心心的！"
display_pids=""
if [[ -n "$picom_pid" ]]; then display_pids="$xvfb_pid $picom_pid"; fi
echo "display $display, $runs runs; windows: normal ${idle_s} s, quiet ${quiet_s} s, lively ${lively_s} s; settle" \
    "${settle_s} s; session bus: $([[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] && echo yes || echo none)"
printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' run prog start1_ms start2_ms normal_% quiet_% lively_% \
    rss_MiB anon fileb rss1
for run in $(seq "$runs"); do
    pet_dir="$work/pet$run"
    bare_dir="$work/bare$run"
    tick_dir="$work/tick$run"
    write_dir="$work/write$run"
    label_dir="$work/label$run"
    mkdir -p "$pet_dir" "$bare_dir" "$tick_dir" "$write_dir" "$label_dir"
    cp "$build/launch_pet" "$pet_dir/launch_pet"
    ln -s "$build/tavi" "$pet_dir/tavi"
    if [[ -d "$build/assets" ]]; then ln -s "$build/assets" "$pet_dir/assets"; fi
    # The tray icons lie beside the program in the build tree, as under share/icons in a package.
    if [[ -d "$build/icons" ]]; then ln -s "$build/icons" "$pet_dir/icons"; fi
    if [[ -n "${MEASURE_PET_CONFIG:-}" ]]; then printf '[DEFAULT]\n%s\n' "$MEASURE_PET_CONFIG" >"$pet_dir/pet_config.ini"; fi
    # Marks the start-up greeting as just shown, so no bubble opens during the measurement.
    date +%s.%N >"$pet_dir/pet_startup_seen.txt"

    # First start: empty state and cache folders.
    start_timed "$pet_dir" ./launch_pet "${pet_args[@]}"
    pet_pid=$started_pid pet_start1=$started_ms
    running+=("$pet_pid")
    sleep 1
    start_timed "$bare_dir" "$build/velquin_bare_qt_window"
    bare_pid=$started_pid bare_start1=$started_ms
    running+=("$bare_pid")
    sleep "$settle_s"
    read -r pet_rss1 _ _ < <(memory_mib "$pet_pid")
    read -r bare_rss1 _ _ < <(memory_mib "$bare_pid")
    stop_pet "$pet_dir" "$pet_pid"
    stop_bare "$bare_pid"

    # Second starts, timed: the folders as the first start left them.
    running=()
    pet_times=() bare_times=()
    for turn in $(seq "$starts"); do
        order=(pet bare)
        ((turn % 2 == 0)) && order=(bare pet)
        for prog in "${order[@]}"; do
            sleep 1
            if [[ "$prog" == pet ]]; then
                start_timed "$pet_dir" ./launch_pet "${pet_args[@]}"
                pet_times+=("$started_ms")
                running=("$started_pid")
                stop_pet "$pet_dir" "$started_pid"
            else
                start_timed "$bare_dir" "$build/velquin_bare_qt_window"
                bare_times+=("$started_ms")
                running=("$started_pid")
                stop_bare "$started_pid"
            fi
            running=()
        done
    done
    pet_start2=$(median_of "${pet_times[@]}")
    bare_start2=$(median_of "${bare_times[@]}")
    echo "run $run, second starts (ms): pet ${pet_times[*]}; bare ${bare_times[*]}"

    # Another second start for the CPU and memory figures.
    start_timed "$pet_dir" ./launch_pet "${pet_args[@]}"
    pet_pid=$started_pid
    running+=("$pet_pid")
    sleep 1
    start_timed "$bare_dir" "$build/velquin_bare_qt_window"
    bare_pid=$started_pid
    running+=("$bare_pid")
    start_timed "$tick_dir" "$build/velquin_bare_qt_window" --tick-ms 1000
    tick_pid=$started_pid tick_start2=$started_ms
    running+=("$tick_pid")
    start_timed "$write_dir" "$build/velquin_bare_qt_window" --tick-ms 1000 --write-file "$write_dir/pet_status.json"
    write_pid=$started_pid write_start2=$started_ms
    running+=("$write_pid")
    start_timed "$label_dir" "$build/velquin_bare_qt_window" --label "$bubble_line"
    label_pid=$started_pid
    running+=("$label_pid")
    sleep "$settle_s"
    cpu_percent "$idle_s" "$pet_pid" "$bare_pid" "$tick_pid" "$write_pid" $display_pids
    pet_normal=${cpu[0]} bare_normal=${cpu[1]} tick_normal=${cpu[2]} write_normal=${cpu[3]}
    display_normal="${cpu[*]:4}"
    read -r pet_rss pet_anon pet_file < <(memory_mib "$pet_pid")
    read -r bare_rss bare_anon bare_file < <(memory_mib "$bare_pid")
    read -r tick_rss tick_anon tick_file < <(memory_mib "$tick_pid")
    read -r write_rss write_anon write_file < <(memory_mib "$write_pid")
    if [[ "${MEASURE_BREAKDOWN:-0}" == 1 ]]; then
        echo "run $run, resident KiB by mapping (>= 100 KiB): rss anonymous name; pet, then bare window"
        memory_by_mapping "$pet_pid"
        echo "--"
        memory_by_mapping "$bare_pid"
    fi

    # The first speech bubble (shown for 1.8 s): its fonts and text shaping stay loaded.
    send_command "$pet_dir" "{\"action\": \"play_action\", \"text\": \"$bubble_line\", \"pet_action\": \"wave\"}"
    sleep "$((settle_s + 3))"
    read -r pet_rss_bubble _ _ < <(memory_mib "$pet_pid")
    read -r label_rss _ _ < <(memory_mib "$label_pid")
    if [[ "${MEASURE_BREAKDOWN:-0}" == 1 ]]; then
        echo "run $run, resident KiB by mapping after the first bubble (>= 100 KiB): pet, then the label floor"
        memory_by_mapping "$pet_pid"
        echo "--"
        memory_by_mapping "$label_pid"
    fi
    stop_bare "$label_pid"
    echo "run $run, resident MiB after the first bubble: pet $pet_rss_bubble, bare $bare_rss, label floor $label_rss"
    rows+=("bubble $pet_rss_bubble $bare_rss $label_rss")

    send_command "$pet_dir" '{"action": "set_runtime_mode", "text": "quiet", "mode": "quiet"}'
    sleep "$settle_s"
    cpu_percent "$quiet_s" "$pet_pid" "$bare_pid" "$tick_pid" "$write_pid" $display_pids
    pet_quiet=${cpu[0]} bare_quiet=${cpu[1]} tick_quiet=${cpu[2]} write_quiet=${cpu[3]}
    display_quiet="${cpu[*]:4}"

    # Lively mode lasts at most 600 s; ask for more than the window needs.
    lively_for=$((lively_s + settle_s + 10))
    ((lively_for > 600)) && lively_for=600
    send_command "$pet_dir" \
        "{\"action\": \"set_runtime_mode\", \"text\": \"lively\", \"mode\": \"lively\", \"duration\": $lively_for}"
    sleep "$settle_s"
    cpu_percent "$lively_s" "$pet_pid" "$bare_pid" "$tick_pid" "$write_pid" $display_pids
    pet_lively=${cpu[0]} bare_lively=${cpu[1]} tick_lively=${cpu[2]} write_lively=${cpu[3]}
    display_lively="${cpu[*]:4}"
    if [[ -n "$display_pids" ]]; then
        echo "run $run, X server and compositor CPU % (normal, quiet, lively): $display_normal; $display_quiet;" \
            "$display_lively"
        rows+=("xserver ${display_normal%% *} ${display_quiet%% *} ${display_lively%% *}")
        rows+=("picom ${display_normal##* } ${display_quiet##* } ${display_lively##* }")
    fi
    stop_pet "$pet_dir" "$pet_pid"
    stop_bare "$bare_pid"
    stop_bare "$tick_pid"
    stop_bare "$write_pid"
    running=()

    pet_row=("$pet_start1" "$pet_start2" "$pet_normal" "$pet_quiet" "$pet_lively" "$pet_rss" "$pet_anon" "$pet_file"
        "$pet_rss1")
    bare_row=("$bare_start1" "$bare_start2" "$bare_normal" "$bare_quiet" "$bare_lively" "$bare_rss" "$bare_anon"
        "$bare_file" "$bare_rss1")
    # The ticking windows have no first start of their own.
    tick_row=(- "$tick_start2" "$tick_normal" "$tick_quiet" "$tick_lively" "$tick_rss" "$tick_anon" "$tick_file" -)
    write_row=(- "$write_start2" "$write_normal" "$write_quiet" "$write_lively" "$write_rss" "$write_anon"
        "$write_file" -)
    rows+=("pet ${pet_row[*]}" "bare ${bare_row[*]}" "tick ${tick_row[*]}" "write ${write_row[*]}")
    printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' "$run" pet "${pet_row[@]}"
    printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' "$run" bare "${bare_row[@]}"
    printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' "$run" tick "${tick_row[@]}"
    printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' "$run" write "${write_row[@]}"
    if grep -qiE 'error|fail|cannot|exception|abort|traceback' "$pet_dir/out.txt"; then
        echo "pet error lines (run $run):"
        grep -iE 'error|fail|cannot|exception|abort|traceback' "$pet_dir/out.txt" | head -5
    fi
done

# Median of column `col` (1-based, after the program name) over the rows of `prog`.
median() {
    printf '%s\n' "${rows[@]}" | awk -v p="$1" -v c="$2" '$1 == p {print $(c + 1)}' | sort -g | awk '
        {v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
declare -a pet_med bare_med tick_med write_med
for col in 1 2 3 4 5 6 7 8 9; do
    pet_med+=("$(median pet "$col")")
    bare_med+=("$(median bare "$col")")
    tick_med+=("$(median tick "$col")")
    write_med+=("$(median write "$col")")
done
echo "medians"
printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' med pet "${pet_med[@]}"
printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' med bare "${bare_med[@]}"
printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' med tick "${tick_med[@]}"
printf '%-4s %-5s %9s %9s %8s %8s %8s %7s %7s %7s %7s\n' med write "${write_med[@]}"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
echo "pet / bare: first start $(ratio "${pet_med[0]}" "${bare_med[0]}") x, second start" \
    "$(ratio "${pet_med[1]}" "${bare_med[1]}") x (goal <= 1.3), resident memory" \
    "$(ratio "${pet_med[5]}" "${bare_med[5]}") x (goal <= 1.5)"
# The goals of the built-in character: with living rest on (the default) it breathes and looks, so it may wake more;
# with it off the quiet pet may cost no more than publishing a status each second, plus a little.
if [[ "${MEASURE_PET_CONFIG:-}" =~ PET_IDLE_LIFE=(false|0|off|no) ]]; then
    normal_goal="<= 0.1"
    quiet_goal="<= $(awk -v w="${write_med[3]}" 'BEGIN {printf "%.3f", w + 0.02}') (the write floor + 0.02)"
else
    normal_goal="<= 0.3"
    quiet_goal="<= 0.1"
fi
echo "resident memory after the first bubble: pet $(median bubble 1) MiB," \
    "$(ratio "$(median bubble 1)" "$(median bubble 2)") x the bare window (goal <= 1.5)," \
    "$(ratio "$(median bubble 1)" "$(median bubble 3)") x the label floor (goal <= 1.3)"
if [[ -n "$display_pids" ]]; then
    echo "under picom: X server CPU $(median xserver 1) / $(median xserver 2) / $(median xserver 3) %," \
        "compositor $(median picom 1) / $(median picom 2) / $(median picom 3) % (normal / quiet / lively)"
fi
echo "pet CPU: normal ${pet_med[2]} % (goal $normal_goal), quiet ${pet_med[3]} % (goal $quiet_goal)," \
    "lively ${pet_med[4]} %;" \
    "the bare window waking once a second: ${tick_med[3]} %, and also replacing a status-sized file:" \
    "${write_med[3]} % (quiet window)"
