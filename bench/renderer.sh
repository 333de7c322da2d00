#!/usr/bin/env bash
# The renderer against sox and against itself, as whole processes: each pair of commands
# runs in turn, A B A B ..., RUNS times, and the ratio A/B of wall-clock times is taken
# pair by pair, so that a machine whose speed drifts during the run still compares like
# with like. Prints the median ratio of each pair with its target.
#
#   bench/renderer.sh           RUNS=9 bench/renderer.sh      QUILLMARK=/path/quillmark bench/renderer.sh
#
#   copy      60 s stereo 48 kHz float WAV through the Monofier  vs  sox in.wav out.wav
#             (a plain copy): target at most 1.1
#   compand   the same file through the Compactor  vs  sox ... compand (a compressor of
#             similar work): target below 1
#   batch     16 files of 15 s with -j 2  vs  -j 1: target at most 1/1.8 = 0.56 (the
#             speed-up at least 1.8 on two free cores)
#
# copy and compand write over the previous run's outputs, so every run of quillmark
# replaces a file and flushes it to disk first (sox does not); the batch writes new files
# into emptied folders, which are not flushed (README, "Durability").
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
RUNS=${RUNS:-7}
Q=${QUILLMARK:-$ROOT/build/tools/quillmark}
WORK=$(mktemp -d /tmp/quillmark-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

command -v sox >/dev/null || { echo "sox is needed (./quill setup)" >&2; exit 2; }
[ -x "$Q" ] || { echo "$Q is not built (cmake --build build --target quillmark)" >&2; exit 2; }

# Music-like material: two tones and pink noise, at a level a compressor works on.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$WORK/in.wav" synth 60 sine 110 sine 3300 \
    synth 60 pinknoise mix gain -12
mkdir -p "$WORK/batch" "$WORK/out1" "$WORK/out2"
for i in $(seq -w 1 16); do
    sox "$WORK/in.wav" "$WORK/batch/take$i.wav" trim $((10#$i % 4)) 15
done

# Wall-clock seconds of one run of a command.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

# pair NAME TARGET 'COMMAND A' 'COMMAND B' [SETUP]: RUNS alternating runs (after one
# warm-up of each); SETUP runs before each command (not timed).
pair() {
    local name=$1 target=$2 a=$3 b=$4 setup=${5:-true} ratios=() i ta tb
    eval "$setup"; eval "$a" >/dev/null 2>&1
    eval "$setup"; eval "$b" >/dev/null 2>&1
    for ((i = 0; i < RUNS; i++)); do
        eval "$setup"; ta=$(seconds bash -c "$a")
        eval "$setup"; tb=$(seconds bash -c "$b")
        ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }')")
        printf '  %-8s run %d: %.3f s / %.3f s\n' "$name" "$((i + 1))" "$ta" "$tb" >&2
    done
    local median
    median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    printf '%-8s median ratio %.2f (target %s) over %d pairs\n' "$name" "$median" "$target" "$RUNS"
}

pair copy '<= 1.1' "'$Q' render monofier '$WORK/in.wav' '$WORK/q.wav' -q" \
    "sox '$WORK/in.wav' '$WORK/s.wav'"
pair compand '< 1' "'$Q' render compactor '$WORK/in.wav' '$WORK/q.wav' -q" \
    "sox '$WORK/in.wav' '$WORK/s.wav' compand 0.005,0.1 -60,-60,-30,-15,0,-9 -3 -20 0.005"
pair batch '<= 0.56' "'$Q' render compactor '$WORK/batch' -o '$WORK/out2' -j 2 -q" \
    "'$Q' render compactor '$WORK/batch' -o '$WORK/out1' -j 1 -q" "rm -rf '$WORK/out1' '$WORK/out2'"
