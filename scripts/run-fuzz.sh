#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, each from its seed
# corpus. Any crash, leak or time-out fails the run.
set -euo pipefail
build=$1
seconds=$2
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then echo "no fuzz targets"; exit 0; fi
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/fuzz/corpus/$name"
  work="$build/fuzz/work/$name"
  mkdir -p "$corpus" "$work"
  echo "-- $name"
  "$target" "$work" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 2>"$build/fuzz/$name.log" || { tail -n 60 "$build/fuzz/$name.log"; exit 1; }
  grep -E '^(#[0-9]+\s+DONE|Done)' "$build/fuzz/$name.log" | tail -n 1 || true
done
