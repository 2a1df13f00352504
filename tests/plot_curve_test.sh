#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# plot_curve_test.sh PLOT-CURVE KNOTCURVE EXAMPLE-DIR: the plot's failures and, when
# gnuplot is installed, the pictures it writes: their type and size for each extension,
# and the knots of a run drawn where they belong.
set -uo pipefail
script=$(realpath "$1")
knotcurve=$(realpath "$2")
example=$3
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

# picture_size FILE: "TYPE WIDTHxHEIGHT" read from the file's own header (PDF: points).
picture_size() {
  local bytes
  bytes=$(od -An -tx1 -N24 -v "$1" | tr -d ' \n')
  if [ "${bytes:0:16}" = 89504e470d0a1a0a ] && [ "${bytes:24:8}" = 49484452 ]; then
    echo "png $((16#${bytes:32:8}))x$((16#${bytes:40:8}))"
  elif [ "${bytes:0:10}" = 255044462d ]; then   # "%PDF-"
    local box
    box=$(grep -a -o -m1 'MediaBox *\[ *0 0 [0-9.]* [0-9.]* *\]' "$1" | tr -s ' [' ' ' | cut -d' ' -f4,5)
    echo "pdf ${box/ /x}"
  elif grep -q '<svg' "$1"; then
    local width height
    width=$(grep -o -m1 'width="[0-9]*"' "$1" | tr -dc 0-9)
    height=$(grep -o -m1 'height="[0-9]*"' "$1" | tr -dc 0-9)
    echo "svg ${width}x${height}"
  fi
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
expect_failure "unknown picture type" 2 "cannot tell the picture type of 'curve.jpg'" "$script" -o curve.jpg "$work/run"
expect_failure "no extension" 2 "cannot tell the picture type of 'curve'" "$script" --output=curve "$work/run"
expect_failure "unreadable knots" 1 "cannot read the knots '$work/run/none.data'" \
  "$script" --knots="$work/run/none.data" "$work/run"
expect_failure "no gnuplot" 1 "gnuplot is not installed; on Debian or Ubuntu: sudo apt-get install gnuplot-nox" \
  env PATH=/nonexistent "$BASH" "$script" "$work/run"
for dir in missing empty; do
  [ -z "$(ls "$work/$dir" | grep -v '^pq.data$')" ] || fail "a failed run left files in $dir"
done

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "SKIPPED the pictures: gnuplot is not installed (Debian: apt-get install gnuplot-nox)"
  [ "$failures" -eq 0 ] || exit 1
  exit 0
fi

# The type follows the extension, in any case; the size is in pixels (a PDF takes 100
# pixels an inch, 72 points).
# expect_picture WANT ARGUMENT...: plot-curve, run in the run's directory with the
# arguments, writes the picture of the file given after -o or --output (default
# pq.png there), of the type and size WANT.
expect_picture() {
  local want=$1 output=$work/run/pq.png argument
  shift
  local arguments=("$@")
  for ((i = 0; i < ${#arguments[@]}; ++i)); do
    argument=${arguments[i]}
    case $argument in
      -o|--output) output=${arguments[i + 1]} ;;
      --output=*) output=${argument#--output=} ;;
      -o*) output=${argument#-o} ;;
    esac
  done
  (cd "$work/run" && "$script" "$@" . >/dev/null) || { fail "'$*': status $?"; return; }
  local got
  got=$(picture_size "$output")
  [ "$got" = "$want" ] || fail "'$*': $output is '${got:-no picture}', want '$want'"
}
expect_picture "png 800x600"                                    # the default picture, DIR/pq.png
expect_picture "png 320x200" -o "$work/with 'quote'.png" --size 320x200
expect_picture "svg 800x600" --output="$work/curve.svg"
expect_picture "svg 400x300" --output "$work/small.SVG" --size=400x300
expect_picture "pdf 576x432" -o"$work/curve.pdf"
expect_picture "pdf 720x180" -o "$work/wide.pdf" --size 1000x250

# The knots drawn are those the run used, read by the record rules: commas and a
# semicolon between values, exponents with D, a knot past those the run reads.
if ! "$knotcurve" --help | grep -q -- --used-knots; then
  echo "SKIPPED the knots of a run: this knotcurve has no --used-knots"
else
  knots=$work/run-with-commas
  mkdir "$knots"
  printf '0, 0, 1\n1,0,2\n2.5d0 0 5d-1\n3;0;1.5\n45D-1 0 3\n9 0 9\n' >"$knots/cd.data"
  (cd "$knots" && "$knotcurve" --knot-intervals=4 --used-knots=used-knots.data) || fail "knotcurve: status $?"
  "$script" -o "$knots/plot.svg" "$knots" >/dev/null || fail "plot of the knots: status $?"
  # The knots' markers in the order drawn (the last is the key's sample), then the frame.
  markers=$(sed -n '/gnuplot_plot_2/,$p' "$knots/plot.svg" |
            sed -n "s/.*#gpPt6' transform='translate(\([0-9.]*\),\([0-9.]*\)) scale(\([0-9.]*\)).*/\1 \2 \3/p")
  frame=$(grep -o "d='M[0-9.]*,[0-9.]* L[0-9.]*,[0-9.]* L[0-9.]*,[0-9.]* L[0-9.]*,[0-9.]* L[0-9.]*,[0-9.]* Z" \
          "$knots/plot.svg" | tail -1 | tr -c '0-9.\n' ' ')
  verdict=$(awk -v frame="$frame" '
    { x[NR] = $1; y[NR] = $2; radius = $3 }
    END {
      n = NR - 1
      if (n != 5) { print "drew " n " knots, want the 5 the run used"; exit }
      split("0 1 2.5 3 4.5", kx, " "); split("1 2 0.5 1.5 3", ky, " ")
      # The pixel of every knot on the line through the pixels of the end knots.
      for (i = 2; i < n; ++i) {
        want_x = x[1] + (x[n] - x[1]) * (kx[i] - kx[1]) / (kx[n] - kx[1])
        want_y = y[1] + (y[n] - y[1]) * (ky[i] - ky[1]) / (ky[n] - ky[1])
        if ((x[i] - want_x)^2 + (y[i] - want_y)^2 > 1) {
          print "knot " i " drawn at " x[i] "," y[i] ", want " want_x "," want_y; exit
        }
      }
      # Every marker wholly inside the frame.
      split(frame, f, " "); left = f[1]; top = f[2]; right = f[5]; bottom = f[4]
      for (i = 1; i <= n; ++i)
        if (x[i] - radius < left || x[i] + radius > right || y[i] - radius < top || y[i] + radius > bottom) {
          print "knot " i " at " x[i] "," y[i] " is not wholly inside the frame " frame; exit
        }
      print "ok"
    }' <<<"$markers")
  [ "$verdict" = ok ] || fail "the knots of a run: $verdict"
  # The default title names the curve: here its run's directory.
  grep -q '>run-with-commas<' "$knots/plot.svg" || fail "the title does not name the run 'run-with-commas'"
fi

[ "$failures" -eq 0 ] || exit 1
echo "plot-curve: all checks passed"
