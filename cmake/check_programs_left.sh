#!/usr/bin/env bash
# The last test of a run: no program that a test of this build tree started is still running.
# Every test runs with MERL_STARTED_BY_TEST=<build tree>/<test's folder>/<test program or test>
# in its environment, which every program it starts inherits; a program that still carries this
# tree's value once all other tests have ended was left behind. Each such program is named with
# its test's folder and test, then ended: SIGTERM, and SIGKILL when it has not gone within the
# bound. Only processes that carry this tree's value are looked at or signalled.
# Usage: cmake/check_programs_left.sh BUILD_DIRECTORY
set -uo pipefail
tree=$(cd "$1" && pwd)
bound=10  # seconds a program may take to end on its own, and again after SIGTERM

mark="MERL_STARTED_BY_TEST=$tree/"

# The test that started the process, relative to the tree; empty when it carries no value of
# this tree (or has gone).
started_by() {
  local value
  value=$(grep -a -z -m1 '^MERL_STARTED_BY_TEST=' "/proc/$1/environ" 2>/dev/null | tr -d '\0')
  case "$value" in
    "$mark"*) echo "${value#"$mark"}" ;;
  esac
}

# Waits until none of the processes named is one of this tree's any more; false when some still
# are after the bound.
gone_within_bound() {
  local deadline=$((SECONDS + bound)) pid
  while :; do
    local running=0
    for pid in "$@"; do
      [ -n "$(started_by "$pid")" ] && running=1
    done
    ((running)) || return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# One pass over every process's environment; started_by confirms each that it names.
found=()
while IFS= read -r environ; do
  pid=${environ#/proc/}
  pid=${pid%/environ}
  [ -n "$(started_by "$pid")" ] && found+=("$pid")
done < <(grep -l -a -z -F -e "$mark" /proc/[0-9]*/environ 2>/dev/null)
# A program a test asked to end as it finished may still be ending.
if ((${#found[@]} == 0)) || gone_within_bound "${found[@]}"; then
  echo "no program of a test is left running"
  exit 0
fi

for pid in "${found[@]}"; do
  test=$(started_by "$pid")
  [ -n "$test" ] || continue
  command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)
  echo "left running by the test ${test}: $(cat "/proc/$pid/comm" 2>/dev/null)" \
    "(pid $pid: ${command})" >&2
  kill -TERM "$pid" 2>/dev/null
done
gone_within_bound "${found[@]}" ||
  for pid in "${found[@]}"; do
    [ -n "$(started_by "$pid")" ] && kill -KILL "$pid" 2>/dev/null
  done
exit 1
