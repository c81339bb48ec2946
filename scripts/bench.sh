#!/usr/bin/env bash
# `make bench`: builds the benchmarks in Release (build/bench), runs them once
# on SDL's offscreen driver and prints, from that one run, each pass's time as
# a ratio to its memory-traffic floor, beside the plain reference's ratio:
#   sweep / memcpy of one grid, draw / the same memcpy, for each form of the
#   field that the processor runs,
#   frame / frame limit (the same present and poll, plus two grid copies), in
#   the form the program picks.
# Repetitions are interleaved and medians taken, because a shared machine
# drifts; ratios are meaningful, absolute times much less. The full results
# stay in build/bench/results.json, the console output in build/bench/bench.log.
# Extra arguments go to the benchmark binary (e.g. --pile_sweeps=20000).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/bench
RESULTS=$BUILD/results.json
LOG=$BUILD/bench.log

scripts/install-deps.sh run bench
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCORVALA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target corvala_bench >/dev/null

echo "bench: building the pile and running the benchmarks (under a minute)"
if ! SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$BUILD/bench/corvala_bench" \
    --benchmark_repetitions=60 --benchmark_min_time=0.05 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$RESULTS" --benchmark_out_format=json "$@" >"$LOG" 2>&1; then
    cat "$LOG" >&2
    exit 1
fi

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "CPU: ${cpu:-unknown}; medians of interleaved repetitions; full results in $RESULTS"

# The JSON has one field per line; each benchmark's name comes before its time.
# The sweep and the draw have a row per form the processor runs (widest
# first, the one the program picks); the portable form has no goal of its own.
awk '
    /"name":/ { name = $2; gsub(/[",]/, "", name) }
    /"real_time":/ && name ~ /_median$/ { t = $2; sub(/,/, "", t); sub(/\/real_time_median$/, "", name); med[name] = t }
    function row(label, fast, plain, floor, goal,    r) {
        if (!(fast in med) || !(plain in med) || !(floor in med)) return
        r = med[fast] / med[floor]
        if (goal == "")
            printf "%-32s %9.2f %9.2f %7s\n", label, r, med[plain] / med[floor], "-"
        else
            printf "%-32s %9.2f %9.2f %7.2f  %s\n", label, r, med[plain] / med[floor], goal, r <= goal ? "met" : "MISSED"
    }
    END {
        n = split("avx512 avx2 vec128 portable", forms, " ")
        sweepGoal["avx512"] = 1.15; drawGoal["avx512"] = 1.20
        sweepGoal["avx2"] = 1.30; drawGoal["avx2"] = 1.50
        sweepGoal["vec128"] = 1.50; drawGoal["vec128"] = 1.70
        printf "%-32s %9s %9s %7s\n", "ratio", "optimised", "reference", "goal"
        for (i = 1; i <= n; ++i)
            row("sweep / memcpy, " forms[i], "Sweep/" forms[i], "SweepReference", "Memcpy", sweepGoal[forms[i]])
        for (i = 1; i <= n; ++i)
            row("draw / memcpy, " forms[i], "Draw/" forms[i], "DrawReference", "Memcpy", drawGoal[forms[i]])
        row("frame / frame limit", "Frame", "FrameReference", "FrameLimit", 1.10)
        if ("Memcpy" in med && "FrameLimit" in med)
            printf "memcpy of one grid %.1f us, frame limit %.0f us\n", med["Memcpy"], med["FrameLimit"]
    }
' "$RESULTS"
