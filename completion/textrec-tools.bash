# SPDX-License-Identifier: MIT
# bash completion for knotcurve, polydisperse, plot-curve and textrec-batch: their options
# and, where the set is fixed, their values. Installed once, with a link under each other
# command's name, since bash loads a command's completion from the file of that name.

_knotcurve() {
  local flags="--check --derivatives --integral --output-blocks --sort --help --version --"
  local valued="--knot-intervals= --input= --output= --samples= --grid= --at= --outside= --boundary=
    --method= --precision= --used-knots= --columns= --skip-lines= --comments= --threads= --directory="
  local -A values=(
    [--knot-intervals]="all" [--grid]="running exact" [--outside]="extend hold nan error"
    [--boundary]="natural clamped= not-a-knot periodic" [--method]="spline pchip steffen makima"
    [--precision]="single double")
  local -A takes=([--input]=file [--output]=file [--used-knots]=file [--directory]=directory
    [-C]=directory [--knot-intervals]=value [--samples]=value [--grid]=value [--at]=file
    [--outside]=value [--boundary]=value [--method]=value [--columns]=value [--skip-lines]=value
    [--comments]=value [--threads]=value [--precision]=value)
  _textrec_tool_complete "$flags -C" "$valued" values takes
}

# _textrec_tool_complete FLAGS VALUED VALUES TAKES [OPERAND]: fills COMPREPLY for the
# word before the cursor. FLAGS are options alone, VALUED options written OPTION=VALUE;
# VALUES names an array of each option's fixed values, TAKES one of what each option's
# value is (file, directory or another value) for the form "OPTION VALUE"; OPERAND is
# "directory" when the command takes a directory operand.
_textrec_tool_complete() {
  local -n fixed_values=$3 value_kinds=$4
  # bash splits words at '=', so the word under the cursor is taken from the line itself.
  local line=${COMP_LINE:0:COMP_POINT} words
  read -r -a words <<<"$line"
  [[ $line == *[[:space:]] ]] && words+=("")
  local current=${words[-1]} previous=${words[-2]:-}
  local -a before=("${words[@]:1:${#words[@]}-2}")
  # Names are offered from the directory the run will work in, as -C will make it.
  local base
  base=$(_textrec_run_directory "${before[@]}")
  local word
  for word in "${before[@]}"; do
    if [[ $word == -- ]]; then
      mapfile -t COMPREPLY < <(_textrec_names_in "$base" -f "$current")
      return
    fi
  done

  local option value kind
  if [[ $current == --*=* ]]; then
    option=${current%%=*}
    value=${current#*=}
  elif [[ -n ${value_kinds[$previous]:-} && $previous != *=* ]]; then
    option=$previous
    value=$current
  elif [[ ${5:-} == directory && $current != -* ]]; then
    mapfile -t COMPREPLY < <(_textrec_names_in "$base" -d "$current")
    return
  else
    # shellcheck disable=SC2086
    mapfile -t COMPREPLY < <(compgen -W "$1 $2" -- "$current")
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    _textrec_after_equals "$current"
    return
  fi
  kind=${value_kinds[$option]:-}
  case $kind in
    file) mapfile -t COMPREPLY < <(_textrec_names_in "$base" -f "$value") ;;
    directory) mapfile -t COMPREPLY < <(_textrec_names_in "$base" -d "$value") ;;
    *) mapfile -t COMPREPLY < <(compgen -W "${fixed_values[$option]:-}" -- "$value") ;;
  esac
  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
  if [[ $current == --*=* ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/$option=}")
    _textrec_after_equals "$current"
  fi
  return 0
}

# _textrec_run_directory WORD...: the directory the -C options among the words lead to,
# each from the one before (a later absolute one replacing the others, ~ for the home
# directory), or "." when there is none.
_textrec_run_directory() {
  local directory=. next_is_directory=0 word given
  for word in "$@"; do
    given=
    if ((next_is_directory)); then
      given=$word
      next_is_directory=0
    elif [[ $word == -C || $word == --directory ]]; then
      next_is_directory=1
    elif [[ $word == --directory=* ]]; then
      given=${word#--directory=}
    elif [[ $word == -C?* ]]; then
      given=${word#-C}
    fi
    [[ -z $given ]] && continue
    # shellcheck disable=SC2088  # the ~ as typed, which the tool's shell would expand
    [[ $given == "~" || $given == "~/"* ]] && given=$HOME${given#\~}
    if [[ $given == /* ]]; then directory=$given; else directory=$directory/$given; fi
  done
  printf '%s\n' "$directory"
}

# _textrec_names_in DIRECTORY -f|-d PREFIX: the files (-f) or directories (-d) that
# begin with PREFIX, a relative one found in DIRECTORY, one a line.
_textrec_names_in() {
  if [[ $3 == /* || $3 == "~"* || $1 == . ]]; then
    compgen "$2" -- "$3"
  else
    (cd -- "$1" 2>/dev/null && compgen "$2" -- "$3")
  fi
}

# bash replaces only what follows the last '=' of the word when '=' breaks words, so the
# candidates lose the part up to it (PREFIX's text through its last '=').
_textrec_after_equals() {
  [[ $COMP_WORDBREAKS == *=* && $1 == *=* ]] || return 0
  local through_equals=${1%=*}=
  COMPREPLY=("${COMPREPLY[@]#"$through_equals"}")
}

_polydisperse() {
  local -A values=()
  local -A takes=([--directory]=directory [-C]=directory)
  _textrec_tool_complete "-C --check --strict --output-blocks --help --version --" "--directory=" values takes
}

_plot_curve() {
  local -A values=()
  local -A takes=([-o]=file [--output]=file [--curve]=file [--knots]=file [--size]=value
    [--title]=value [--xlabel]=value [--ylabel]=value)
  _textrec_tool_complete "-o --help --" "--output= --curve= --knots= --size= --title= --xlabel= --ylabel=" \
    values takes directory
}

_textrec_batch() {
  local -A values=([--scheduler]="slurm local")
  local -A takes=([--list]=file [--summary]=file [--failed]=file [--state]=directory [--scheduler]=value
    [--sbatch]=value [--throttle]=value [--jobs]=value)
  _textrec_tool_complete "--null --wait --help --" \
    "--list= --scheduler= --summary= --failed= --sbatch= --throttle= --jobs= --state=" values takes
}

complete -F _knotcurve knotcurve
complete -F _polydisperse polydisperse
complete -F _plot_curve plot-curve
complete -F _textrec_batch textrec-batch
