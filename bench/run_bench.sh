#!/usr/bin/env bash
# Whole-process benchmarks of lexbridge and cpgen, side by side with a pipe
# floor and with a peer a user might reach for. Prints one table per group,
# each row with the target it is held to and whether it meets it.
#
#   bench/run_bench.sh [BUILD_DIR] [--quick]
#
# BUILD_DIR defaults to build/release (built with TESSARY_BENCH=ON so that
# gen_corpus exists). --quick uses the 10 MB corpus only, and 10 MB instead
# of 100 MB for the large adversarial inputs.
#
# Each time is the least wall-clock time of RUNS runs (default 3), in
# seconds, and includes starting the shell and the pipe. Each target ratio is
# taken paired: the two commands run one after the other, round after round
# (PAIRS rounds, default 15, for inputs under 100 MB, RUNS for larger ones),
# and the median of the rounds' ratios is the one held to the target: on a
# shared machine the least of a few runs of `cat | cat` is often a run the
# other command never had the luck of. CPU time is user and system time of
# the whole pipeline, from /usr/bin/time. Peak memory is the largest
# resident set of lexbridge alone, from /usr/bin/time. Inputs are
# generated into BUILD_DIR/bench-data (or BENCH_DATA) once and kept for later runs, except
# those of 100 MB and more, which are deleted at the end (KEEP_DATA=1 keeps
# them).
set -euo pipefail

BUILD=${1:-build/release}
QUICK=0
[ "${2:-}" = "--quick" ] && QUICK=1
RUNS=${RUNS:-3}
LEX=$BUILD/converter/lexbridge
CPGEN=$BUILD/codepages/cpgen
GEN=$BUILD/bench/gen_corpus
TIMER=$BUILD/bench/time_command
# BENCH_DATA puts the inputs elsewhere, such as a memory file system, so that
# every run reads them from memory rather than from a disk whose cache the
# system may have dropped in between.
DATA=${BENCH_DATA:-$BUILD/bench-data}
mkdir -p "$DATA"
for p in "$LEX" "$CPGEN" "$GEN" "$TIMER"; do
  [ -x "$p" ] || { echo "missing $p: build with -DTESSARY_BENCH=ON first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 2; }

cleanup() {
  [ "${KEEP_DATA:-0}" = 1 ] && return
  rm -f "$DATA"/*-100000000.mrv "$DATA"/*-1000000000.mrv
}
trap cleanup EXIT

now() { date +%s.%N; }

# best_of CMD: the least wall time of RUNS runs of the shell command.
best_of() {
  local best="" t0 t1 t
  for _ in $(seq "$RUNS"); do
    t0=$(now)
    bash -c "$1" >/dev/null 2>&1 || true
    t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

# paired N CMD BASE: the median over N rounds of CMD's wall time over BASE's
# (the first figure of paired_wall_cpu, below).
paired() {
  local wall _
  read -r wall _ < <(paired_wall_cpu "$@")
  printf '%s' "$wall"
}
PAIRS=${PAIRS:-15}
pairs_for() { [ "$1" -lt 100000000 ] && echo "$PAIRS" || echo "$RUNS"; }

# peak_kib FILE [ARGS]: lexbridge's peak resident memory in KiB on FILE.
peak_kib() {
  local f=$1
  shift
  /usr/bin/time -f %M "$LEX" "$@" <"$f" 2>&1 >/dev/null | tail -n 1
}

mbps() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.0f", (t > 0 ? b / t / 1e6 : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# verdict VALUE OP LIMIT: "yes" when VALUE OP LIMIT holds (OP is <= or >=).
verdict() {
  awk -v v="$1" -v l="$3" -v op="$2" \
    'BEGIN { ok = (op == "<=") ? (v <= l) : (v >= l); print (ok ? "yes" : "**no**") }'
}

corpus() {  # corpus KIND BYTES -> path (generated once)
  local f="$DATA/$1-$2.mrv"
  [ -s "$f" ] || "$GEN" "$1" "$2" >"$f"
  echo "$f"
}

SED="sed -e 's/\\\\e{/\\\\em{/g; s/</\\\\</g; s/\\\\N/\\\\r/g'"

# wall_cpu CMD: "wall cpu" of one run of the shell command, in seconds; the
# CPU time is user and system time of the shell and every process of its
# pipeline.
wall_cpu() { "$TIMER" "$1" 2>/dev/null; }

# paired_wall_cpu N CMD BASE: "wall cpu", the medians over N rounds of CMD's
# wall and CPU time over BASE's, each round running BASE, then CMD.
paired_wall_cpu() {
  local n=$1 base cmd rounds=""
  for _ in $(seq "$n"); do
    base=$(wall_cpu "$3")
    cmd=$(wall_cpu "$2")
    rounds+=$(echo "$base $cmd" |
      awk '{ printf "%.4f %.4f", ($1 > 0 ? $3 / $1 : 0), ($2 > 0 ? $4 / $2 : 0) }')
    rounds+=$'\n'
  done
  median() { sort -g | awk '{ r[NR] = $1 } END { printf "%.2f", r[int((NR + 1) / 2)] }'; }
  echo "$(awk 'NF { print $1 }' <<<"$rounds" | median) $(awk 'NF { print $2 }' <<<"$rounds" | median)"
}

# The processor that pinned runs use: the last one this process may use.
PIN=$(taskset -cp $$ 2>/dev/null | awk -F': ' '{ print $2 }' | tr ',' '\n' | tail -n 1 | awk -F- '{ print $NF }')
PIN=${PIN:-0}

echo "## Typical corpus through a pipe ($(nproc) cores, $(date +%F))"
echo
echo "Targets, paired against \`cat f | cat\`: wall at most 1.5x, CPU (user and system"
echo "time of both processes) at most 2.5x, wall with both pipelines pinned to one"
echo "processor (\`taskset -c $PIN\`) at most 1.8x; at least 4x faster than the sed peer;"
echo "peak memory at most 5 MiB and the same (within 512 KiB) at every size."
echo
echo "| input | lexbridge s | cat s | lexbridge MB/s | wall / cat | CPU / cat | pinned wall / cat | sed / lexbridge | peak RSS KiB | meets targets |"
echo "|---|---|---|---|---|---|---|---|---|---|"
sizes=(10000000 100000000)
[ $QUICK = 1 ] && sizes=(10000000)
[ $QUICK = 1 ] || sizes+=(1000000000)
first_rss=""
typical_t=""
typical_n=""
for size in "${sizes[@]}"; do
  f=$(corpus typical "$size")
  lex="cat '$f' | '$LEX' -d demo > /dev/null"
  base="cat '$f' | cat > /dev/null"
  tl=$(best_of "$lex")
  tc=$(best_of "$base")
  rss=$(peak_kib "$f" -d demo)
  [ -n "$first_rss" ] || first_rss=$rss
  # The largest input is the fairest basis for time per byte (start-up
  # weighs least there).
  typical_t=$tl
  typical_n=$size
  n=$(pairs_for "$size")
  read -r p_wall p_cpu < <(paired_wall_cpu "$n" "$lex" "$base")
  read -r p_pinned _ < <(paired_wall_cpu "$n" "taskset -c $PIN bash -c \"$lex\"" \
    "taskset -c $PIN bash -c \"$base\"")
  p_sed=$(paired "$n" "cat '$f' | $SED > /dev/null" "$lex")
  ok="$(verdict "$p_wall" "<=" 1.5) / $(verdict "$p_cpu" "<=" 2.5) / $(verdict "$p_pinned" "<=" 1.8)"
  ok="$ok / $(verdict "$p_sed" ">=" 4) / $(verdict "$rss" "<=" 5120) / $(verdict $((rss - first_rss)) "<=" 512)"
  echo "| $((size / 1000000)) MB | $tl | $tc | $(mbps "$size" "$tl") | $p_wall | $p_cpu | $p_pinned | $p_sed | $rss | $ok |"
done

echo
echo "## Adversarial inputs"
echo
echo "Targets: time linear in the size (the large input takes at most 1.2x its share, 120x"
echo "for 100 MB against 1 MB), and no kind more than 2x slower per byte than the typical corpus."
echo
big=100000000
[ $QUICK = 1 ] && big=10000000
limit=$(awk -v b="$big" 'BEGIN { printf "%.0f", 1.2 * b / 1000000 }')
echo "The typical corpus's time per byte is that of its largest input."
echo
echo "| kind | 1 MB s | $((big / 1000000)) MB s | growth | per byte vs typical | peak RSS KiB at $((big / 1000000)) MB | meets targets |"
echo "|---|---|---|---|---|---|---|"
for kind in open-e open-w long-line blanks backslashes lead-bytes comment-nesting zeros; do
  small_f=$(corpus "$kind" 1000000)
  big_f=$(corpus "$kind" "$big")
  ts=$(best_of "cat '$small_f' | '$LEX' > /dev/null")
  tb=$(best_of "cat '$big_f' | '$LEX' > /dev/null")
  growth=$(ratio "$tb" "$ts")
  per=$(awk -v tb="$tb" -v nb="$big" -v tt="$typical_t" -v nt="$typical_n" \
    'BEGIN { printf "%.2f", (tt > 0 ? (tb / nb) / (tt / nt) : 0) }')
  ok="$(verdict "$growth" "<=" "$limit") / $(verdict "$per" "<=" 2)"
  echo "| $kind | $ts | $tb | $growth | $per | $(peak_kib "$big_f") | $ok |"
done

# An unclosed "\e{" must hold the rest of the input while it looks for its
# "}", and one line must hold its text; what is held counts, and input no
# longer needed must be let go.
echo
echo "## What a look-ahead or a long line holds"
echo
echo "Target: peak memory at most 1.5x the bytes that must be held (the input after the"
echo "look-ahead's start, or the line), plus 8 MiB."
echo
echo "| kind | input MB | peak RSS KiB | peak / held | meets target |"
echo "|---|---|---|---|---|"
lookahead_sizes=(20000000 100000000)
[ $QUICK = 1 ] && lookahead_sizes=(20000000)
for kind in open-e long-line; do
  for size in "${lookahead_sizes[@]}"; do
    f=$(corpus "$kind" "$size")
    rss=$(peak_kib "$f")
    held_kib=$((size / 1024))
    per=$(awk -v r="$rss" -v h="$held_kib" 'BEGIN { printf "%.2f", (r - 8192) / h }')
    echo "| $kind | $((size / 1000000)) | $rss | $per | $(verdict "$rss" "<=" $((held_kib * 3 / 2 + 8192))) |"
  done
done

# Each "\a{1000000}" makes two megabytes of output, so this input is sized by
# its output: 100 and 1000 repeats on one line, 200 MB and 2 GB written.
echo
echo "## Repeat counts make output, not memory"
echo
echo "Target: the same peak memory whatever the output size."
echo
echo "| repeats on one line | output MB | s | output MB/s | peak RSS KiB |"
echo "|---|---|---|---|---|"
for n in 100 1000; do
  f="$DATA/repeat-a-$n.mrv"
  [ -s "$f" ] || "$GEN" repeat-a $((n * 11)) >"$f"
  t=$(best_of "'$LEX' < '$f' > /dev/null")
  out=$((n * 2))
  echo "| $n | $out | $t | $(mbps $((out * 1000000)) "$t") | $(peak_kib "$f") |"
done

echo
echo "## cpgen against copying its three files"
echo
echo "Target: cpgen within 15x of \`cp\` of the same three files."
echo
out=$DATA/tables
mkdir -p "$out" "$out.copy"
tg=$(best_of "'$CPGEN' '$out'")
tcp=$(best_of "cp '$out/cp932.dat' '$out/cp936.dat' '$out/cp949.dat' '$out.copy/'")
r=$(ratio "$tg" "$tcp")
p=$(paired "$PAIRS" "'$CPGEN' '$out'" "cp '$out/cp932.dat' '$out/cp936.dat' '$out/cp949.dat' '$out.copy/'")
echo "| cpgen s | cp s | cpgen / cp, least | cpgen / cp, paired | meets target |"
echo "|---|---|---|---|---|"
echo "| $tg | $tcp | $r | $p | $(verdict "$p" "<=" 15) |"
