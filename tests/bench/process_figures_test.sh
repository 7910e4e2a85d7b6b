#!/usr/bin/env bash
# The measurement script's process figures on a made-up /proc whose counts pass 2^31 (a pet that has used more than
# about two seconds of CPU), and on the real process running this test.
set -euo pipefail
source "$(dirname "$0")/../../bench/process_figures.sh"
proc=$(mktemp -d)
trap 'rm -rf "$proc"' EXIT
failed=0
check() { # name expected actual
    if [[ "$2" != "$3" ]]; then
        echo "FAIL $1: expected '$2', got '$3'"
        failed=1
    else
        echo "ok   $1"
    fi
}

mkdir -p "$proc/42/task/42" "$proc/42/task/43"
echo "3000000000 12345 67" >"$proc/42/task/42/schedstat"
echo "2500000001 0 1" >"$proc/42/task/43/schedstat"
check "CPU past 2^31 ns" 5500000001 "$(cpu_ns 42 "$proc")"
check "no such process" 0 "$(cpu_ns 7 "$proc")"

printf 'Rss:            4194304 kB\nAnonymous:      3145728 kB\n' >"$proc/42/smaps_rollup"
check "memory past 2^31 bytes" "4096.0 3072.0 1024.0" "$(memory_mib 42 "$proc")"
printf '00400000-00452000 r-xp 00000000 08:02 173521 /usr/lib/libbig.so\nRss: 3000000000 kB\nAnonymous: 2500000000 kB\n' \
    >"$proc/42/smaps"
check "mapping past 2^31 KiB" "3000000000 2500000000 libbig.so" "$(memory_by_mapping 42 "$proc" | tr -s ' ' | sed 's/^ //')"

# This shell has run; its figure is a plain count of nanoseconds.
[[ "$(cpu_ns $$)" =~ ^[0-9]+$ ]] && echo "ok   this process" || { echo "FAIL this process: $(cpu_ns $$)"; failed=1; }
exit "$failed"
