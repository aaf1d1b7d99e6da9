#!/usr/bin/env bash
# Runs a lexbridge and a cpgen built for another machine, through its
# emulator, beside the reference programs of this machine, and fails unless
# both give the same bytes: lexbridge's stdout, stderr and exit status on the
# sample (with each option), on generated corpora of every kind and on a few
# failures; cpgen's three tables, and its stderr and status when it fails;
# and any further folder of tables (what a build or a package installs).
#
#   compare.sh EMULATOR REF_LEXBRIDGE REF_CPGEN GEN_CORPUS LEXBRIDGE CPGEN [TABLE_DIR]...
#
# EMULATOR is one word list ("qemu-aarch64 -L /usr/aarch64-linux-gnu").
# GEN_CORPUS is this machine's corpus generator (bench/gen_corpus): the
# corpora are input, the same bytes everywhere. CORPUS_BYTES sets their size
# (default 2000000), but for the kind whose few bytes make megabytes.
set -euo pipefail
if [ $# -lt 6 ]; then
  sed -n '2,/^set/p' "$0" | sed '$d' >&2
  exit 2
fi
read -r -a emulator <<<"$1"
ref_lexbridge=$(realpath "$2")
ref_cpgen=$(realpath "$3")
gen_corpus=$(realpath "$4")
lexbridge=$(realpath "$5")
cpgen=$(realpath "$6")
shift 6
table_dirs=("$@")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
corpus_bytes=${CORPUS_BYTES:-2000000}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
runs=0
failures=0

# Runs `command...` with stdin from `input`, into the files out, err and
# status under `dir`. The status is written even when the command fails.
run_into() {
  local dir=$1 input=$2
  shift 2
  mkdir -p "$dir"
  local status=0
  # A fault that writes without end stops at 400 MB (ulimit counts KiB).
  (ulimit -f 409600; exec "$@" <"$input" >"$dir/out" 2>"$dir/err") || status=$?
  echo "$status" >"$dir/status"
}

# Compares lexbridge given `input` and the options after it.
compare_lexbridge() {
  local name=$1 input=$2
  shift 2
  runs=$((runs + 1))
  local dir=$scratch/run$runs
  run_into "$dir/ref" "$input" "$ref_lexbridge" "$@"
  run_into "$dir/cross" "$input" "${emulator[@]}" "$lexbridge" "$@"
  local part
  for part in out err status; do
    if ! cmp -s "$dir/ref/$part" "$dir/cross/$part"; then
      echo "lexbridge $* < $name: the $part differs (status $(cat "$dir/ref/status") here," \
        "$(cat "$dir/cross/status") there)" >&2
      diff <(head -c 2000 "$dir/ref/$part" | od -c | head -20) \
           <(head -c 2000 "$dir/cross/$part" | od -c | head -20) >&2 || true
      failures=$((failures + 1))
    fi
  done
}

# Compares every table of folder `dir` with the reference ones.
compare_tables() {
  local what=$1 dir=$2 table
  for table in cp932.dat cp936.dat cp949.dat; do
    runs=$((runs + 1))
    if ! cmp "$scratch/ref-tables/$table" "$dir/$table" >&2; then
      echo "$what: $table differs from this machine's" >&2
      failures=$((failures + 1))
    fi
  done
}

sample=$source_dir/examples/sample.mrv
for options in "" "-d demo" "-g" "-g -d demo" "-dDEMO --define=other" "--help" "--version" \
    "-x" "-d" "extra-argument"; do
  # shellcheck disable=SC2086 # the options are words
  compare_lexbridge sample.mrv "$sample" $options
done
COLUMNS=30 compare_lexbridge sample.mrv "$sample" --help
compare_lexbridge /dev/null /dev/null
# A directory as standard input: a read error, reported alike.
compare_lexbridge "a folder" "$scratch"

kinds=$("$gen_corpus" 2>&1 | sed -n 's/^  \([a-z0-9_-]*\) .*/\1/p' || true)
if [ -z "$kinds" ]; then
  echo "$gen_corpus lists no corpus kind" >&2
  exit 1
fi
for kind in $kinds; do
  bytes=$corpus_bytes
  # Each "\a{1000000}" of 11 bytes writes 2 MB: two of them.
  [ "$kind" != repeat-a ] || bytes=22
  for seed in 1 7; do
    corpus=$scratch/$kind-$seed.mrv
    "$gen_corpus" "$kind" "$bytes" "$seed" >"$corpus"
    compare_lexbridge "$kind corpus (seed $seed)" "$corpus" -d demo
  done
done
compare_lexbridge "typical corpus (seed 1)" "$scratch/typical-1.mrv" -g

# cpgen: the tables, then its failures (the same relative names on both).
mkdir -p "$scratch/ref-tables" "$scratch/cross-tables"
(cd "$scratch" && "$ref_cpgen" ref-tables)
(cd "$scratch" && "${emulator[@]}" "$cpgen" cross-tables)
compare_tables "cpgen run by ${emulator[*]}" "$scratch/cross-tables"
for dir in "${table_dirs[@]}"; do
  compare_tables "$dir" "$dir"
done
for args in "" "missing/folder" "a b"; do
  runs=$((runs + 1))
  # shellcheck disable=SC2086 # the arguments are words
  (cd "$scratch" && run_into ref-fail /dev/null "$ref_cpgen" $args &&
    run_into cross-fail /dev/null "${emulator[@]}" "$cpgen" $args)
  for part in out err status; do
    if ! cmp -s "$scratch/ref-fail/$part" "$scratch/cross-fail/$part"; then
      echo "cpgen $args: the $part differs" >&2
      failures=$((failures + 1))
    fi
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures of $runs comparisons differ under ${emulator[*]}" >&2
  exit 1
fi
echo "$runs comparisons under ${emulator[*]}: $lexbridge and $cpgen give this machine's bytes"
