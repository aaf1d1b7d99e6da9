#!/usr/bin/env bash
# Whole-process benchmarks of lexbridge and cpgen, side by side with a pipe
# floor and with a peer a user might reach for. Prints one table per group,
# each row with the target it is held to and whether it meets it.
#
#   bench/run_bench.sh [BUILD_DIR] [--quick]
#
# BUILD_DIR defaults to build/release (built with TESSARY_BENCH=ON so that
# gen_corpus exists). --quick leaves out the 1 GB corpus and uses 10 MB
# instead of 100 MB for the large adversarial inputs.
#
# Each time is the least wall-clock time of RUNS runs (default 3), in
# seconds, and includes starting the shell and the pipe. Each target ratio is
# also taken paired: the two commands run one after the other, round after
# round (PAIRS rounds, default 15, for inputs under 100 MB, RUNS for larger
# ones), and the median of the rounds' ratios is the one held to the target:
# on a shared machine the least of a few runs of `cat | cat` is often a run
# the other command never had the luck of. Peak memory is the
# largest resident set of lexbridge alone, from /usr/bin/time. Inputs are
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
# BENCH_DATA puts the inputs elsewhere, such as a memory file system, so that
# every run reads them from memory rather than from a disk whose cache the
# system may have dropped in between.
DATA=${BENCH_DATA:-$BUILD/bench-data}
mkdir -p "$DATA"
for p in "$LEX" "$CPGEN" "$GEN"; do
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

# paired N CMD BASE: the median over N rounds of CMD's wall time over BASE's,
# each round running BASE, then CMD.
paired() {
  local n=$1 t0 t1 t2
  for _ in $(seq "$n"); do
    t0=$(now)
    bash -c "$3" >/dev/null 2>&1 || true
    t1=$(now)
    bash -c "$2" >/dev/null 2>&1 || true
    t2=$(now)
    awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "%.4f\n", (b > a ? (c - b) / (b - a) : 0) }'
  done | sort -g | awk '{ r[NR] = $1 } END { printf "%.2f", r[int((NR + 1) / 2)] }'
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

echo "## Typical corpus through a pipe ($(nproc) cores, $(date +%F))"
echo
echo "Targets: lexbridge within 1.5x of \`cat | cat\`, at least 4x faster than the sed peer,"
echo "peak memory under 16 MiB and the same (within 1 MiB) at every size."
echo
echo "Ratios: of the least times, then (held to the targets) the median of paired rounds."
echo
echo "| input | lexbridge s | cat s | sed s | lexbridge MB/s | lexbridge / cat, least | sed / lexbridge, least | lexbridge / cat, paired | sed / lexbridge, paired | peak RSS KiB | meets targets |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
sizes=(10000000)
[ $QUICK = 1 ] || sizes+=(1000000000)
first_rss=""
typical_t=""
typical_n=""
for size in "${sizes[@]}"; do
  f=$(corpus typical "$size")
  tl=$(best_of "cat '$f' | '$LEX' -d demo > /dev/null")
  tc=$(best_of "cat '$f' | cat > /dev/null")
  ts=$(best_of "cat '$f' | $SED > /dev/null")
  rss=$(peak_kib "$f" -d demo)
  [ -n "$first_rss" ] || first_rss=$rss
  # The largest input is the fairest basis for time per byte (start-up
  # weighs least there).
  typical_t=$tl
  typical_n=$size
  r_cat=$(ratio "$tl" "$tc")
  r_sed=$(ratio "$ts" "$tl")
  n=$(pairs_for "$size")
  p_cat=$(paired "$n" "cat '$f' | '$LEX' -d demo > /dev/null" "cat '$f' | cat > /dev/null")
  p_sed=$(paired "$n" "cat '$f' | $SED > /dev/null" "cat '$f' | '$LEX' -d demo > /dev/null")
  ok="$(verdict "$p_cat" "<=" 1.5) / $(verdict "$p_sed" ">=" 4) / $(verdict "$rss" "<=" 16384)"
  ok="$ok / $(verdict $((rss - first_rss)) "<=" 1024)"
  echo "| $((size / 1000000)) MB | $tl | $tc | $ts | $(mbps "$size" "$tl") | $r_cat | $r_sed | $p_cat | $p_sed | $rss | $ok |"
done


# lexbridge lexes long inputs ahead on the other processors; on one
# processor it lexes in order. The same input, pinned to one processor.
typical_one=""
if command -v taskset >/dev/null; then
  f=$(corpus typical "$typical_n")
  typical_one=$(best_of "cat '$f' | taskset -c 0 '$LEX' -d demo > /dev/null")
  echo
  echo "On one processor (\`taskset -c 0\`, everything lexed in order), $((typical_n / 1000000)) MB:"
  echo
  echo "| lexbridge s | lexbridge MB/s | lexbridge / cat | sed / lexbridge |"
  echo "|---|---|---|---|"
  echo "| $typical_one | $(mbps "$typical_n" "$typical_one") | $(ratio "$typical_one" "$tc") | $(ratio "$ts" "$typical_one") |"
fi

echo
echo "## Adversarial inputs"
echo
echo "Targets: time linear in the size (the large input takes at most 1.2x its share, 120x"
echo "for 100 MB against 1 MB), and no kind more than 3x slower per byte than the typical corpus."
echo "Unterminated look-aheads (open-e, open-w) and a line without end hold what they look at:"
echo "their memory grows with the input by design."
echo
big=100000000
[ $QUICK = 1 ] && big=10000000
limit=$(awk -v b="$big" 'BEGIN { printf "%.0f", 1.2 * b / 1000000 }')
echo "The typical corpus's time per byte is that of its largest input; the column"
echo "\"vs one processor\" compares with it pinned to one processor, as it was run before"
echo "lines were lexed ahead (informative: the target is the column before it)."
echo
echo "| kind | 1 MB s | $((big / 1000000)) MB s | growth | per byte vs typical | vs one processor | peak RSS KiB at $((big / 1000000)) MB | meets targets |"
echo "|---|---|---|---|---|---|---|---|"
for kind in open-e open-w long-line blanks backslashes lead-bytes comment-nesting zeros; do
  small_f=$(corpus "$kind" 1000000)
  big_f=$(corpus "$kind" "$big")
  ts=$(best_of "cat '$small_f' | '$LEX' > /dev/null")
  tb=$(best_of "cat '$big_f' | '$LEX' > /dev/null")
  growth=$(ratio "$tb" "$ts")
  per_byte() {
    awk -v tb="$tb" -v nb="$big" -v tt="$1" -v nt="$typical_n" \
      'BEGIN { printf "%.2f", (tt > 0 ? (tb / nb) / (tt / nt) : 0) }'
  }
  per=$(per_byte "$typical_t")
  per_one="-"
  [ -z "$typical_one" ] || per_one=$(per_byte "$typical_one")
  ok="$(verdict "$growth" "<=" "$limit") / $(verdict "$per" "<=" 3)"
  echo "| $kind | $ts | $tb | $growth | $per | $per_one | $(peak_kib "$big_f") | $ok |"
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
