#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# completion_test.sh COMPLETION-FILE KNOTCURVE POLYDISPERSE PLOT-CURVE TEXTREC-BATCH:
# sources the bash completion of the tools in a bash and asks it for completions as a
# user pressing Tab would; the options offered are those each tool's --help lists.
set -uo pipefail
source "$1" || { echo "FAIL: cannot source $1"; exit 1; }
declare -A programs=([knotcurve]=$(realpath "$2") [polydisperse]=$(realpath "$3") [plot-curve]=$(realpath "$4")
  [textrec-batch]=$(realpath "$5"))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir -p run-dir/sub && touch cd.data used.data run-dir/inside.data
HOME=$work  # for -C ~/...
failures=0

# complete LINE: the candidates, one a line, for the cursor at the end of LINE.
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#1}
  # The words as bash splits them (at blanks and at each '=').
  local split=${1//=/ = }
  read -r -a COMP_WORDS <<<"$split"
  [[ $1 == *[[:space:]] || $1 == *= ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

# Each case: the line typed, then the candidates offered (sorted, blank-separated). With
# '=' among the word breaks, as bash has it, a value is offered without its option.
cases=(
  "knotcurve --me|--method="
  "knotcurve --method=|makima pchip spline steffen"
  "knotcurve --method=st|steffen"
  "knotcurve --outside=|error extend hold nan"
  "knotcurve --grid=r|running"
  "knotcurve --boundary=|clamped= natural not-a-knot periodic"
  "knotcurve --knot-intervals=a|all"
  "knotcurve --used-knots=us|used.data"
  "knotcurve --input cd|cd.data"
  "knotcurve --at=us|used.data"
  "knotcurve -C ru|run-dir"
  "knotcurve --directory=r|run-dir"
  "knotcurve --ch|--check"
  "knotcurve --check -- c|cd.data"
  # After -C the names come from its directory, each -C going on from the one before,
  # in every spelling; an absolute name stays where it is.
  "knotcurve -C run-dir --input=i|inside.data"
  "knotcurve -C run-dir --input=c|"
  "knotcurve --directory run-dir --at |inside.data sub"
  "knotcurve --directory=run-dir --used-knots=s|sub"
  "knotcurve -Crun-dir -- i|inside.data"
  "knotcurve -C run-dir -C s|sub"
  "knotcurve -C run-dir -C sub -C .. --input=in|inside.data"
  "knotcurve -C run-dir -C $work --input=c|cd.data"
  "knotcurve -C run-dir --output=$work/c|$work/cd.data"
  "knotcurve -C ~/run-dir --input=i|inside.data"
  "polydisperse -C run-dir -C |sub"
  "polydisperse --method=|"
  "plot-curve r|run-dir"
  "plot-curve -o u|used.data"
  "plot-curve --t|--title="
  "textrec-batch --scheduler=|local slurm"
  "textrec-batch --list=c|cd.data"
  "textrec-batch --state r|run-dir"
  "textrec-batch --n|--null"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  want=${case#*|}
  got=$(complete_line "$line")
  [ "$got" = "$want" ] || { echo "FAIL: '$line': offered '$got', want '$want'"; failures=$((failures + 1)); }
done

# Every option of each tool's --help, and '--', as a word alone or, taking a value, up to
# its '='.
for tool in knotcurve polydisperse plot-curve textrec-batch; do
  listed=$("${programs[$tool]}" --help |
           sed -n -E 's/^ {2,6}((-[A-Za-z]), )?(--[a-z][a-z-]*)(=?).*/\2 \3\4/p' | tr ' ' '\n' | sed '/^$/d')
  want=$(printf '%s\n' $listed -- | sort | paste -sd' ')
  # The short options too: "-" offers them all.
  got=$(complete_line "$tool -")
  [ "$got" = "$want" ] || { echo "FAIL: '$tool -' offers '$got', its --help lists '$want'"; failures=$((failures + 1)); }
done

# Without '=' among the word breaks the whole word is replaced, option included.
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
got=$(complete_line "knotcurve --grid=e")
[ "$got" = "--grid=exact" ] || { echo "FAIL: without '=' breaking words: offered '$got'"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "completion: all checks passed"
