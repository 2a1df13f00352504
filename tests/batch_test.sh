#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# textrec-batch over twenty run directories with awkward names, two of them with bad
# knots: the summary's statuses and messages, the failed list, a resume after mending
# the inputs that completes the set.
#   local: on this machine, each output against a run of the tool by hand, a tool's
#          exit by a signal and a run that leaves no status, and the usage errors
#   slurm: on a Slurm cluster of one node that the test starts (munged, slurmctld,
#          slurmd, as root, in a temporary directory with ports of its own), every
#          output and the summary byte for byte against a local batch of the same
#          directories, arrays split at MaxArraySize, the user's sbatch options passed
#          on, a batch that waits and one that returns at once; every daemon is
#          stopped by its process id however the test ends
#
# batch_test.sh local|slurm TEXTREC_BATCH KNOTCURVE
set -euo pipefail
export LC_ALL=C
mode=$1
batch=$(realpath "$2")
knotcurve=$(realpath "$3")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
give_up() {
  echo "FAIL: $*" >&2
  exit 1
}

if [[ $mode == slurm && $(id -u) -ne 0 ]]; then
  echo "SKIPPED: the Slurm test starts munged, slurmctld and slurmd, which only root may run here"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/textrec-batch-test.XXXXXX")
daemons=()
stop_daemons() {
  local pid waited
  if [[ ${#daemons[@]} -gt 0 ]]; then
    # Jobs of this test's own cluster that are still there, then the daemons, newest first.
    squeue -h -o %i 2>/dev/null | xargs -r scancel 2>/dev/null || true
    for ((index = ${#daemons[@]} - 1; index >= 0; index--)); do
      pid=${daemons[index]}
      kill -TERM "$pid" 2>/dev/null || continue
      for ((waited = 0; waited < 100; waited++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
  fi
  rm -rf "$work"
}
trap stop_daemons EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
trap 'exit 130' INT TERM HUP

# wait_until TENTHS COMMAND...: true once COMMAND succeeds, false after TENTHS tenths of
# a second.
wait_until() {
  local tenths=$1
  shift
  until "$@"; do
    ((tenths-- > 0)) || return 1
    sleep 0.1
  done
}

# The twenty directories and how the summary writes their names: a name's raw form at
# the same index as its escaped form.
names=(plain "with space" $'tab\there' $'new\nline' 'back\slash' -leading-dash 'star*' $'bell\a'
  "quote'\"" $'caf\xc3\xa9')
escaped=(plain "with space" 'tab\there' 'new\nline' 'back\\slash' -leading-dash 'star*' 'bell\x07'
  "quote'\"" $'caf\xc3\xa9')
for number in $(seq 11 20); do
  names+=("run-$number")
  escaped+=("run-$number")
done
bad_number=1 # "with space": a value that is no number
too_few=3    # the name with a line feed: fewer knots than a run reads

# make_runs DIR: the twenty directories under DIR, each with knots of its own.
make_runs() {
  local index
  for index in "${!names[@]}"; do
    mkdir -p "$1/${names[index]}"
    printf '%d 0 %d\n' 0 "$index" 1 $((index * 3 % 7)) 2 $((index % 5)) 3 1 4 $((20 - index)) \
      >"$1/${names[index]}/cd.data"
  done
  printf '0 0 1\n1 0 O.5\n2 0 3\n3 0 4\n4 0 5\n' >"$1/${names[bad_number]}/cd.data"
  printf '0 0 1\n1 0 2\n' >"$1/${names[too_few]}/cd.data"
}
# mend_runs DIR: the two bad inputs made good.
mend_runs() {
  printf '0 0 1\n1 0 0.5\n2 0 3\n3 0 4\n4 0 5\n' >"$1/${names[bad_number]}/cd.data"
  printf '0 0 1\n1 0 2\n2 0 2\n3 0 1\n4 0 0\n' >"$1/${names[too_few]}/cd.data"
}
# write_list FILE INDEX...: the names at INDEX... as a NUL-separated list.
write_list() {
  local file=$1
  shift
  : >"$file"
  local index
  for index in "$@"; do printf '%s\0' "${names[index]}" >>"$file"; done
}
# expect_same_outputs DIR REFERENCE: every run directory holds the same files with the
# same bytes in both trees.
expect_same_outputs() {
  local index
  for index in "${!names[@]}"; do
    if ! diff -r -- "$1/${names[index]}" "$2/${names[index]}" >/dev/null; then
      fail "'${escaped[index]}' differs between $1 and $2"
    fi
  done
}
# expect_summary FILE LINE...: FILE holds exactly the lines.
expect_summary() {
  local file=$1
  shift
  local want
  want=$(printf '%s\n' "$@")
  if [[ "$(cat -- "$file")" != "$want" ]]; then
    fail "summary $file:"$'\n'"$(cat -- "$file")"$'\n'"expected:"$'\n'"$want"
  fi
}

knot_intervals=--knot-intervals=4
all=("${!names[@]}")
bad=("$bad_number" "$too_few")

# The reference: the tool run by hand in each directory, its last diagnostic line kept.
make_runs "$work/by-hand"
messages=()
for index in "${!names[@]}"; do
  (cd "$work/by-hand" && "$knotcurve" -C "${names[index]}" "$knot_intervals" 2>"$work/by-hand.err") &&
    status=0 || status=$?
  messages+=("$(grep -v '^$' "$work/by-hand.err" | tail -n 1 || true)")
  statuses[index]=$status
done
for index in "${bad[@]}"; do
  [[ ${statuses[index]} -eq 2 && ${messages[index]} =~ ^textrec:\ cd\.data:[0-9]+:\  ]] ||
    give_up "the bad input of '${escaped[index]}' did not fail as expected: ${statuses[index]} ${messages[index]}"
done
first_summary=()
for index in "${!names[@]}"; do
  first_summary+=("${escaped[index]}"$'\t'"${statuses[index]}"$'\t'"${messages[index]}")
done

# run_batch DIR LIST STATUS [OPTION]...: textrec-batch in DIR over LIST, ending with STATUS.
run_batch() {
  local dir=$1 list=$2 want=$3 status
  shift 3
  (cd "$dir" && timeout 120 "$batch" --list="$list" "$@" -- "$knotcurve" "$knot_intervals") \
    >"$work/batch.out" 2>"$work/batch.err" && status=0 || status=$?
  if [[ $status -ne $want ]]; then
    fail "textrec-batch $* in $dir: status $status, not $want: $(cat "$work/batch.err")"
  fi
}

# check_batch SCHEDULER [OPTION]...: the whole batch, the resume after mending, the set
# complete; leaves the directories in WORK/SCHEDULER.
check_batch() {
  local scheduler=$1 tree=$work/$1
  shift
  make_runs "$tree"
  write_list "$work/list" "${all[@]}"
  run_batch "$tree" "$work/list" 1 --null --scheduler="$scheduler" --state="$tree.first" "$@"
  expect_summary "$tree.first/summary" "${first_summary[@]}"
  write_list "$work/want-failed" "${bad[@]}"
  cmp -s "$tree.first/failed" "$work/want-failed" || fail "$scheduler: the failed list is not the two bad runs"

  mend_runs "$tree"
  mend_runs "$work/by-hand"
  run_batch "$tree" "$tree.first/failed" 0 --null --scheduler="$scheduler" --state="$tree.resumed" \
    --summary="$tree.resumed.summary" --failed="$tree.resumed.failed" "$@"
  expect_summary "$tree.resumed.summary" "${escaped[bad_number]}"$'\t0\t' "${escaped[too_few]}"$'\t0\t'
  [[ -f $tree.resumed.failed && ! -s $tree.resumed.failed ]] || fail "$scheduler: the resumed batch left failures"
}

if [[ $mode == local ]]; then
  check_batch local --jobs=4
  (cd "$work/by-hand" && for index in "${bad[@]}"; do "$knotcurve" -C "${names[index]}" "$knot_intervals"; done)
  expect_same_outputs "$work/local" "$work/by-hand"

  # A list of lines, and the failed list in that form.
  make_runs "$work/lines"
  printf '%s\n' plain "with space" run-11 >"$work/lines.list"
  run_batch "$work/lines" "$work/lines.list" 1 --scheduler=local --state="$work/lines.state"
  [[ "$(cat "$work/lines.state/failed")" == "with space" ]] || fail "the failed list of a line list"

  # How a tool's end reaches the summary: its status, the last line it wrote on standard
  # error (an empty last line passed over, a tab escaped), an end by a signal, and a run
  # whose wrapper is lost before it records a status; the options follow -C DIR.
  cat >"$work/fake-tool" <<'TOOL'
#!/usr/bin/env bash
[[ $1 == -C ]] && cd -- "$2" && shift 2 || exit 99
printf '%s\n' "$@" >arguments
case $(cat how) in
  fails) printf 'first line\nlast\tline\n\n' >&2; exit 3 ;;
  signal) kill -TERM $$ ;;
  lost) kill -KILL $PPID; sleep 1 ;;
esac
TOOL
  chmod +x "$work/fake-tool"
  # One run at a time, the lost wrapper early: the runs after it still run.
  fake_cases=("lost|-|no exit status: the run did not end (cancelled, out of time, or its node was lost)"
    "fine|0|" "fails|3|last\\tline" "signal|143|")
  want=()
  : >"$work/fake.list"
  for case in "${fake_cases[@]}"; do
    IFS='|' read -r how status message <<<"$case"
    mkdir -p "$work/fake/$how"
    echo "$how" >"$work/fake/$how/how"
    echo "$how" >>"$work/fake.list"
    want+=("$how"$'\t'"$status"$'\t'"$message")
  done
  (cd "$work/fake" && "$batch" --list="$work/fake.list" --scheduler=local --jobs=1 --state="$work/fake.state" \
    -- "$work/fake-tool" --an-option 'a value') 2>/dev/null && status=0 || status=$?
  [[ $status -eq 1 ]] || fail "the fake tool's batch ended with $status"
  expect_summary "$work/fake.state/summary" "${want[@]}"
  [[ "$(cat "$work/fake/fine/arguments")" == $'--an-option\na value' ]] || fail "the tool's options were not passed on"

  # The help: status 0, within 80 columns.
  help=$("$batch" --help) || fail "--help ended with $?"
  while IFS= read -r line; do
    [[ ${#line} -le 80 ]] || fail "--help has a line of ${#line} columns: $line"
  done <<<"$help"

  # Usage errors: status 2, a message, and nothing made.
  mkdir -p "$work/usage/a"
  printf 'a\na/\n' >"$work/usage/twice"
  usage_cases=(
    "no list|--scheduler=local -- true"
    "no tool|--list=twice --scheduler=local --"
    "unknown option|--list=twice --frobnicate -- true"
    "bad scheduler|--list=twice --scheduler=pbs -- true"
    "local wait|--list=twice --scheduler=local --wait -- true"
    "array option|--list=twice --sbatch=--array=1-3 -- true"
    "bad throttle|--list=twice --throttle=0 -- true"
    "missing list|--list=nowhere --scheduler=local -- true"
    "same directory twice|--list=twice --scheduler=local -- true")
  for case in "${usage_cases[@]}"; do
    read -r -a arguments <<<"${case#*|}"
    (cd "$work/usage" && "$batch" "${arguments[@]}") >/dev/null 2>"$work/usage.err" && status=0 || status=$?
    if [[ $status -ne 2 || ! -s $work/usage.err ]]; then
      fail "usage error '${case%%|*}': status $status, message '$(cat "$work/usage.err")'"
    fi
    if compgen -G "$work/usage/textrec-batch.*" >/dev/null; then
      fail "usage error '${case%%|*}' made a state directory"
      rm -rf "$work"/usage/textrec-batch.*
    fi
  done
else
  for command in munged mungekey slurmctld slurmd sbatch squeue sinfo scancel; do
    command -v "$command" >/dev/null || give_up "$command is missing (Debian: apt-get install slurm-wlm munge)"
  done
  # A cluster of one node: this machine with every processor, its own munge socket and
  # key, ports that nothing listens on, state in the temporary directory.
  cluster=$work/cluster
  mkdir -p "$cluster/key" "$cluster/socket" "$cluster/state" "$cluster/spool"
  chmod 755 "$work" "$cluster" "$cluster/socket"
  chmod 700 "$cluster/key"
  mungekey --create --keyfile="$cluster/key/munge.key"
  munged --foreground --socket="$cluster/socket/munge.socket" --key-file="$cluster/key/munge.key" \
    --pid-file="$cluster/munged.pid" --log-file="$cluster/munged.log" --seed-file="$cluster/key/seed" \
    >"$cluster/munged.out" 2>&1 &
  daemons+=($!)

  # Ports in no socket's use, from the kernel's tables.
  used=" "
  while read -r _ address _; do
    [[ $address == *:* ]] && used+="$((16#${address##*:})) "
  done < <(cat /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  ports=()
  while [[ ${#ports[@]} -lt 2 ]]; do
    port=$((20000 + RANDOM % 40000))
    [[ $used == *" $port "* || " ${ports[*]-} " == *" $port "* ]] || ports+=("$port")
  done
  export SLURM_CONF=$cluster/slurm.conf
  cat >"$SLURM_CONF" <<CONF
ClusterName=textrecbatchtest
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/socket/munge.socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=sched_interval=1
ReturnToService=2
KillWait=2
MaxArraySize=8
$(slurmd -C | head -n 1) NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=textrec Nodes=ALL Default=NO MaxTime=INFINITE State=UP
CONF
  # munged's socket first, then the controller, then the node.
  wait_until 100 test -S "$cluster/socket/munge.socket" || give_up "munged did not start: $(cat "$cluster/munged.out")"
  slurmctld -D -f "$SLURM_CONF" >"$cluster/slurmctld.out" 2>&1 &
  daemons+=($!)
  slurmd -D -f "$SLURM_CONF" >"$cluster/slurmd.out" 2>&1 &
  daemons+=($!)
  node_idle() { [[ $(sinfo -h -o %t 2>/dev/null) == idle ]]; }
  wait_until 300 node_idle || give_up "the node did not come up: $(tail -n 5 "$cluster/slurmctld.log" "$cluster/slurmd.log" 2>&1)"
  echo "Slurm up: one node of $(nproc) processors, ports ${ports[*]}, in $SECONDS s"

  # The only partition is not the default: a run starts only if the user's sbatch
  # options reach every job. Twenty directories make three arrays of at most eight.
  check_batch local --jobs=4
  batch_options=(--sbatch="--partition=textrec --time=5")
  check_batch slurm --wait "${batch_options[@]}"
  expect_same_outputs "$work/slurm" "$work/local"
  cmp -s "$work/local.first/summary" "$work/slurm.first/summary" || fail "the Slurm summary differs from the local one"
  arrays=$(ls "$work/slurm.first/slurm" | sed -n 's/_[0-9]*\.log$//p' | sort -u | wc -l)
  [[ $arrays -eq 3 ]] || fail "twenty runs with MaxArraySize=8 made $arrays arrays, not 3"

  # A batch that returns at once: its summary job writes the summary when the runs end.
  make_runs "$work/at-once"
  write_list "$work/list" "${all[@]}"
  started=$SECONDS
  run_batch "$work/at-once" "$work/list" 0 --null --state="$work/at-once.state" "${batch_options[@]}"
  [[ ! -f $work/at-once.state/summary ]] || fail "a batch without --wait waited for its runs"
  wait_until 600 test -f "$work/at-once.state/summary" || fail "no summary a minute after the batch"
  expect_summary "$work/at-once.state/summary" "${first_summary[@]}"
  echo "a batch without --wait: summary after $((SECONDS - started)) s"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "textrec-batch $mode: every check passed in $SECONDS s"
