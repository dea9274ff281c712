#!/usr/bin/env bash
# Compares what two builds' program tests kept (KORVELA_KEEP_RUNS=FOLDER while running them, see
# tests/test_support.h): every picture and checksum trail of one run against the other's. Prints
# each file that differs or is kept by one side only, and exits 0 when none does.
#
#   scripts/compare_runs.sh BEFORE AFTER
set -u
before=${1:?usage: compare_runs.sh BEFORE AFTER}
after=${2:?usage: compare_runs.sh BEFORE AFTER}
status=0 same=0
while IFS= read -r file; do
  if [ ! -f "$before/$file" ]; then
    echo "only after: $file"; status=1
  elif [ ! -f "$after/$file" ]; then
    echo "only before: $file"; status=1
  elif cmp -s "$before/$file" "$after/$file"; then
    same=$((same + 1))
  else
    echo "differs: $file"; status=1
  fi
done < <( (cd "$before" && find . -type f; cd "$after" && find . -type f) | sort -u)
echo "compare runs: $same files the same"
exit $status
