#!/usr/bin/env bash
# `make bench`: builds the benchmarks in Release (build/bench), runs them on
# SDL's offscreen driver and prints, from each run, each pass's time as a
# ratio to its memory-traffic floor, beside the plain reference's ratio:
#   sweep / memcpy of one grid, draw / the same memcpy, for each form of the
#   field that the processor runs,
#   frame / frame limit (the same present and poll, plus two grid copies), in
#   the form the program picks: once on the renderer SDL picks by default and
#   once, in a run of its own, on SDL's software path
#   (SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0).
# Then it runs the real program in an X window of a private Xvfb for
# FPS_SECONDS (default 8) on each of the two paths and prints the frames it
# presented a second and the CPU it used, all threads counted (a frame
# counter, bench/present_count.cpp, is preloaded into it). The last lines say
# Then the same for the page (scripts/web.sh) in headless Chromium, read off
# two pictures FPS_SECONDS apart (tests/web/fps.js): its frames a second
# beside the page's frame limit measured in the same browser (one copy of a
# picture and one putImageData a frame), their ratio, and the page's speed
# as a share of the desktop's software path, whose speed a browser on a
# machine without a GPU can hope for. The last lines say
# how many goals were missed and how long the whole run took.
# Repetitions are interleaved and medians taken, because a shared machine
# drifts; ratios are meaningful, absolute times much less. The full results
# stay in build/bench/results.json (results-software.json for the software
# path), the console output in build/bench/bench.log.
# Extra arguments go to the benchmark binary (e.g. --pile_sweeps=20000).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/bench
RESULTS=$BUILD/results.json
SOFTWARE_RESULTS=$BUILD/results-software.json
LOG=$BUILD/bench.log
FPS_SECONDS=${FPS_SECONDS:-8}
SOFTWARE=(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
started=$SECONDS

scripts/install-deps.sh run bench
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCORVALA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    --target corvala_bench corvala corvala_present_count >/dev/null

# bench [VAR=value...] -- [benchmark arguments...]
bench() {
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    # A run takes a minute or two; stuck, it fails at 10.
    if ! scripts/time-limit.sh 600 env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "${vars[@]}" \
        "$BUILD/bench/corvala_bench" --benchmark_min_time=0.05 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_out_format=json "$@" >>"$LOG" 2>&1; then
        cat "$LOG" >&2
        exit 1
    fi
}

echo "bench: building the pile and running the benchmarks"
: >"$LOG"
bench -- --benchmark_repetitions=60 --benchmark_out="$RESULTS" "$@"
echo "bench: the frame on SDL's software path"
bench "${SOFTWARE[@]}" -- --benchmark_repetitions=60 --benchmark_filter='^Frame' \
    --benchmark_out="$SOFTWARE_RESULTS" "$@"

# The real program in a private X server, FPS_SECONDS on each path, ended by
# SIGTERM, which SDL turns into a quit request. Each run leaves one line:
# renderer, frames, seconds, CPU seconds (see bench/present_count.cpp).
echo "bench: the program in an Xvfb window, ${FPS_SECONDS} s on each path"
xvfb_pid=
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true' EXIT
: >"$BUILD/xvfb.display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$BUILD/xvfb.display" 2>>"$LOG" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$BUILD/xvfb.display" ] && break
    sleep 0.1
done
display=:$(head -n 1 "$BUILD/xvfb.display")
# The X server's own CPU time so far, in clock ticks (its user and system
# time, fields 14 and 15 of its stat line, whose command name has no space).
xvfb_ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb_pid/stat"; }
fps() {
    local name=$1 before
    shift
    rm -f "$BUILD/fps-$name.txt"
    before=$(xvfb_ticks)
    env -u SDL_VIDEODRIVER DISPLAY="$display" SDL_AUDIODRIVER=dummy "$@" \
        CORVALA_PRESENT_COUNT="$BUILD/fps-$name.txt" \
        LD_PRELOAD="$PWD/$BUILD/bench/libcorvala_present_count.so" \
        timeout -s TERM "$FPS_SECONDS" "$BUILD/sim/corvala" >>"$LOG" 2>&1 || true
    echo "$(($(xvfb_ticks) - before)) $(getconf CLK_TCK)" >"$BUILD/xvfb-$name.txt"
}
fps default
fps software "${SOFTWARE[@]}"
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=

# The page in headless Chromium. Left out, with a note, where the browser
# build cannot be made or run (make test-web says why).
echo "bench: the page in headless Chromium, ${FPS_SECONDS} s"
rm -f "$BUILD/fps-browser.txt"
if JOBS=${JOBS:-} scripts/web.sh >>"$LOG" 2>&1 && scripts/install-deps.sh web-test >>"$LOG" 2>&1 &&
    (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error) >>"$LOG" 2>&1; then
    scripts/time-limit.sh 300 node tests/web/fps.js "$FPS_SECONDS" >"$BUILD/fps-browser.txt" 2>>"$LOG" ||
        rm -f "$BUILD/fps-browser.txt"
fi

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "CPU: ${cpu:-unknown}; medians of interleaved repetitions; full results in $RESULTS"

# The JSON has one field per line; each benchmark's name comes before its time.
# The sweep and the draw have a row per form the processor runs (widest
# first, the one the program picks); the portable form has no goal of its own.
# The software path's run names its benchmarks "software:".
awk -v build="$BUILD" '
    FNR == 1 { prefix = FILENAME ~ /software/ ? "software:" : "" }
    /"name":/ { name = $2; gsub(/[",]/, "", name) }
    /"real_time":/ && name ~ /_median$/ { t = $2; sub(/,/, "", t); sub(/\/real_time_median$/, "", name); med[prefix name] = t }
    function row(label, fast, plain, floor, goal,    r) {
        if (!(fast in med) || !(plain in med) || !(floor in med)) return
        r = med[fast] / med[floor]
        if (goal == "") {
            printf "%-32s %9.2f %9.2f %7s\n", label, r, med[plain] / med[floor], "-"
            return
        }
        ++goals
        if (r > goal) ++missed
        printf "%-32s %9.2f %9.2f %7.2f  %s\n", label, r, med[plain] / med[floor], goal, r <= goal ? "met" : "MISSED"
    }
    # The X server works for the program over the same run, as its share.
    function fps(label, name,    line, f, x) {
        if ((getline line < (build "/fps-" name ".txt")) <= 0 || split(line, f, " ") != 4 || f[3] <= 0) {
            printf "%-30s no frames counted (see the log)\n", label
            return
        }
        getline line < (build "/xvfb-" name ".txt"); split(line, x, " ")
        printf "%-30s %5.0f frames/s, CPU %3.0f %% of a core + Xvfb %3.0f %% (%s renderer, %d frames in %.1f s)\n", label, f[2] / f[3], 100 * f[4] / f[3], 100 * x[1] / x[2] / f[3], f[1], f[2], f[3]
    }
    # The page against its frame limit in the same browser, and against
    # the desktop software path of the same run.
    function browser(    line, b, f, r) {
        if ((getline line < (build "/fps-browser.txt")) <= 0 || split(line, b, " ") != 4 || b[2] <= 0 || b[4] <= 0) {
            printf "%-30s no frames measured (see the log)\n", "headless Chromium, the page"
            return
        }
        printf "%-30s %5.0f frames/s (%d frames in %.1f s)\n", "headless Chromium, the page", b[1] / b[2], b[1], b[2]
        printf "%-30s %5.0f frames/s (one copy of a picture and one putImageData)\n", "headless Chromium, limit", b[3] / b[4]
        ++goals
        r = (b[3] / b[4]) / (b[1] / b[2])
        if (r > 1.5) ++missed
        printf "%-32s %9.2f %9s %7s  %s\n", "page frame / page frame limit", r, "-", "1.50", (r <= 1.5 ? "met" : "MISSED")
        close(build "/fps-software.txt")  # fps() read it already
        if ((getline line < (build "/fps-software.txt")) <= 0 || split(line, f, " ") != 4 || f[3] <= 0) return
        ++goals
        r = (b[1] / b[2]) / (f[2] / f[3])
        if (r < 0.20) ++missed
        printf "%-32s %9.2f %9s %7s  %s\n", "page / desktop software path", r, "-", ">=0.20", (r >= 0.20 ? "met" : "MISSED")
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
        row("frame / frame limit, software", "software:Frame", "software:FrameReference", "software:FrameLimit", 1.10)
        if ("Memcpy" in med && "FrameLimit" in med)
            printf "memcpy of one grid %.1f us, frame limit %.0f us (software path %.0f us)\n", med["Memcpy"], med["FrameLimit"], med["software:FrameLimit"]
        fps("Xvfb window, default path", "default")
        fps("Xvfb window, software path", "software")
        browser()
        printf "goals: %d of %d missed\n", missed, goals
    }
' "$RESULTS" "$SOFTWARE_RESULTS"
echo "bench: took $((SECONDS - started)) s"
