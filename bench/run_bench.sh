#!/usr/bin/env bash
# Whole-process benchmarks of lexbridge and cpgen, side by side with a pipe
# floor and with peers a user might reach for. Prints one table per group.
#
#   bench/run_bench.sh [BUILD_DIR] [--quick]
#
# BUILD_DIR defaults to build/release (built with TESSARY_BENCH=ON so that
# gen_corpus exists). --quick skips the 1 GB corpus and the 100 MB
# adversarial inputs. Each time is the best of three runs, in seconds of
# wall clock; memory is the peak resident set of lexbridge alone.
set -euo pipefail

BUILD=${1:-build/release}
QUICK=0
[ "${2:-}" = "--quick" ] && QUICK=1
LEX=$BUILD/converter/lexbridge
CPGEN=$BUILD/codepages/cpgen
GEN=$BUILD/bench/gen_corpus
DATA=$BUILD/bench-data
mkdir -p "$DATA"
for p in "$LEX" "$CPGEN" "$GEN"; do
  [ -x "$p" ] || { echo "missing $p: build with -DTESSARY_BENCH=ON first" >&2; exit 2; }
done

now() { date +%s.%N; }

# best_of CMD...: the least wall time of three runs of the shell command.
best_of() {
  local best="" t0 t1 t
  for _ in 1 2 3; do
    t0=$(now)
    bash -c "$1" >/dev/null 2>&1 || true
    t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

# peak_kib FILE: lexbridge's peak resident memory in KiB on FILE.
peak_kib() { /usr/bin/time -f %M "$LEX" -d demo <"$1" 2>&1 >/dev/null | tail -n 1; }

mbps() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.0f", (t > 0 ? b / t / 1e6 : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

corpus() {  # corpus KIND BYTES -> path (generated once)
  local f="$DATA/$1-$2.mrv"
  [ -s "$f" ] || "$GEN" "$1" "$2" >"$f"
  echo "$f"
}

SED="sed -e 's/\\\\e{/\\\\em{/g; s/</\\\\</g; s/\\\\N/\\\\r/g'"

echo "## Typical corpus through a pipe ($(nproc) cores, $(date +%F))"
echo
echo "| input | lexbridge s | cat s | sed s | lexbridge MB/s | lexbridge / cat | sed / lexbridge | peak RSS KiB |"
echo "|---|---|---|---|---|---|---|---|"
sizes=(10000000)
[ $QUICK = 1 ] || sizes+=(1000000000)
for size in "${sizes[@]}"; do
  f=$(corpus typical "$size")
  tl=$(best_of "cat '$f' | '$LEX' -d demo > /dev/null")
  tc=$(best_of "cat '$f' | cat > /dev/null")
  ts=$(best_of "cat '$f' | $SED > /dev/null")
  echo "| $((size / 1000000)) MB | $tl | $tc | $ts | $(mbps "$size" "$tl") | $(ratio "$tl" "$tc") | $(ratio "$ts" "$tl") | $(peak_kib "$f") |"
done
typical_f=$(corpus typical 10000000)
typical_t=$(best_of "cat '$typical_f' | '$LEX' -d demo > /dev/null")

echo
echo "## Adversarial inputs"
echo
echo "| kind | 1 MB s | 100 MB s | growth (100 MB / 1 MB) | per byte vs typical | peak RSS KiB at 100 MB |"
echo "|---|---|---|---|---|---|"
big=100000000
[ $QUICK = 1 ] && big=10000000
for kind in open-e open-w long-line blanks backslashes lead-bytes comment-nesting zeros; do
  small_f=$(corpus "$kind" 1000000)
  big_f=$(corpus "$kind" "$big")
  ts=$(best_of "cat '$small_f' | '$LEX' > /dev/null")
  tb=$(best_of "cat '$big_f' | '$LEX' > /dev/null")
  per=$(awk -v tb="$tb" -v nb="$big" -v tt="$typical_t" -v nt=10000000 \
    'BEGIN { printf "%.2f", (tb / nb) / (tt / nt) }')
  echo "| $kind | $ts | $tb | $(ratio "$tb" "$ts") | $per | $(/usr/bin/time -f %M "$LEX" <"$big_f" 2>&1 >/dev/null | tail -n 1) |"
done

# Each "\a{1000000}" makes two megabytes of output, so this input is sized by
# its output: 100 and 1000 repeats on one line, 200 MB and 2 GB written.
echo
echo "## Repeat counts make output, not memory"
echo
echo "| repeats on one line | output MB | s | output MB/s | peak RSS KiB |"
echo "|---|---|---|---|---|"
for n in 100 1000; do
  f="$DATA/repeat-a-$n.mrv"
  [ -s "$f" ] || "$GEN" repeat-a $((n * 11)) >"$f"
  t=$(best_of "'$LEX' < '$f' > /dev/null")
  out=$((n * 2))
  echo "| $n | $out | $t | $(mbps $((out * 1000000)) "$t") | $(/usr/bin/time -f %M "$LEX" <"$f" 2>&1 >/dev/null | tail -n 1) |"
done

echo
echo "## cpgen against copying its three files"
echo
out=$DATA/tables
mkdir -p "$out" "$out.copy"
tg=$(best_of "'$CPGEN' '$out'")
tcp=$(best_of "cp '$out/cp932.dat' '$out/cp936.dat' '$out/cp949.dat' '$out.copy/'")
echo "| cpgen s | cp s | cpgen / cp |"
echo "|---|---|---|"
echo "| $tg | $tcp | $(ratio "$tg" "$tcp") |"
