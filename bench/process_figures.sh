# Figures of a running process from /proc, for bench/measure_pet.sh (sourced). Sums stay exact past 2^31: CPU
# nanoseconds pass 2^31 after about two seconds, and mawk's printf "%d" stops there, so sums are kept in bash's
# 64-bit arithmetic or printed with "%.0f".
# Each takes a pid and, for tests, the folder that stands for /proc.

# CPU time of all the process's threads so far, in nanoseconds (their schedstat run times).
cpu_ns() {
    local file ns rest sum=0
    for file in "${2:-/proc}/$1"/task/*/schedstat; do
        [[ -r "$file" ]] && read -r ns rest <"$file" || continue
        sum=$((sum + ns))
    done
    echo "$sum"
}

# "<rss MiB> <anonymous MiB> <file-backed and shared MiB>"
memory_mib() {
    awk '/^Rss:/ {r = $2} /^Anonymous:/ {a = $2} END {printf "%.1f %.1f %.1f\n", r / 1024, a / 1024, (r - a) / 1024}' \
        "${2:-/proc}/$1/smaps_rollup"
}

# Resident KiB (and the anonymous part) per mapped file, "[heap]", "[stack]" or "[anon]", largest first.
memory_by_mapping() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / {n = split($6 == "" ? "[anon]" : $6, part, "/"); name = part[n]; next}
        /^Rss:/ {rss[name] += $2} /^Anonymous:/ {anon[name] += $2}
        END {for (k in rss) if (rss[k] >= 100) printf "%8.0f %8.0f  %s\n", rss[k], anon[k], k}' "${2:-/proc}/$1/smaps" |
        sort -rn
}
