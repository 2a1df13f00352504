#!/usr/bin/env bash
# plot_curve_test.sh PLOT-CURVE EXAMPLE-DIR: the plot script's failures and, when
# gnuplot is installed, the PNG files it writes.
set -uo pipefail
script=$(realpath "$1")
example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_failure NAME STATUS MESSAGE-PART COMMAND...
expect_failure() {
  local name=$1 want_status=$2 want_message=$3
  shift 3
  local err status
  err=$("$@" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq "$want_status" ] || fail "$name: status $status, want $want_status"
  [[ $err == *"$want_message"* ]] || fail "$name: message '$err' lacks '$want_message'"
}

# png_size FILE: "WIDTHxHEIGHT" from the IHDR chunk, or nothing when FILE is no PNG.
png_size() {
  local bytes
  bytes=$(od -An -tx1 -N24 -v "$1" | tr -d ' \n')
  [ "${bytes:0:16}" = 89504e470d0a1a0a ] || return 1   # the signature
  [ "${bytes:24:8}" = 49484452 ] || return 1           # the first chunk is IHDR
  echo "$((16#${bytes:32:8}))x$((16#${bytes:40:8}))"
}

mkdir "$work/missing" "$work/empty" "$work/run"
: >"$work/empty/pq.data"
cp "$example/cd.data" "$example/expected/pq.data" "$work/run/"

# Failures, each with a message that says what to do.
expect_failure "no pq.data" 1 "no curve '$work/missing/pq.data': run knotcurve in" "$script" "$work/missing"
expect_failure "empty pq.data" 1 "'$work/empty/pq.data' is empty" "$script" "$work/empty"
expect_failure "unknown option" 2 "unknown option '--colour'; see 'plot-curve --help'" "$script" --colour "$work/run"
expect_failure "bad size" 2 "bad size '0x600'" "$script" --size 0x600 "$work/run"
expect_failure "two directories" 2 "more than one directory" "$script" "$work/run" "$work/empty"
expect_failure "no gnuplot" 1 "gnuplot is not installed; on Debian or Ubuntu: sudo apt-get install gnuplot-nox" \
  env PATH=/nonexistent "$BASH" "$script" "$work/run"
for dir in missing empty; do
  [ -z "$(ls "$work/$dir" | grep -v '^pq.data$')" ] || fail "a failed run left files in $dir"
done

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "SKIPPED the PNG checks: gnuplot is not installed (Debian: apt-get install gnuplot-nox)"
else
  # The default file and size, then a requested file and size.
  "$script" "$work/run" >/dev/null || fail "default plot: status $?"
  size=$(png_size "$work/run/pq.png") || fail "default plot: $work/run/pq.png is not a PNG"
  [ "${size:-}" = 800x600 ] || fail "default plot: size ${size:-none}, want 800x600"
  (cd "$work/run" && "$script" -o "$work/with 'quote'.png" --size 320x200 >/dev/null) || fail "requested plot: status $?"
  size=$(png_size "$work/with 'quote'.png") || fail "requested plot: not a PNG"
  [ "${size:-}" = 320x200 ] || fail "requested plot: size ${size:-none}, want 320x200"
fi

[ "$failures" -eq 0 ] || exit 1
echo "plot-curve: all checks passed"
