#!/usr/bin/env bash
# The last test of a run: no program that a test of this build tree started is still running.
# Every test runs with MERL_STARTED_BY_TEST=<build tree>/<test's folder>/<test program or test>
# in its environment, which every program it starts inherits. A program that carries this tree's
# value while no test process of that value runs (a process whose parent is ctest: another run of
# the suite in this tree may still be running its tests) was left behind. Each is named with its
# test's folder and test, then ended: SIGTERM, and SIGKILL when it has not gone within the bound.
# Only processes that carry this tree's value are looked at or signalled.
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

# The processes that carry this tree's value, one a line: pid, "test" for a test process or
# "program" for one a test started, and the test; in one pass over every environment.
marked() {
  local environ pid test parent
  grep -l -a -z -F -e "$mark" /proc/[0-9]*/environ 2>/dev/null | while IFS= read -r environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    test=$(started_by "$pid")
    [ -n "$test" ] || continue
    parent=$(awk '/^PPid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    if [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = ctest ]; then
      printf '%s\ttest\t%s\n' "$pid" "$test"
    else
      printf '%s\tprogram\t%s\n' "$pid" "$test"
    fi
  done
}

# The programs left behind: "pid<TAB>test", one a line.
left() {
  marked | awk -F '\t' '$2 == "test" { running[$3] = 1; next }
    { test[$1] = $3 }
    END { for (pid in test) if (!(test[pid] in running)) print pid "\t" test[pid] }'
}

# Waits until none of the programs named is left any more; false when some still are after the
# bound. Prints those still left.
still_left() {
  local deadline=$((SECONDS + bound)) now
  while :; do
    now=$(left | awk -F '\t' 'NR == FNR { named[$1] = 1; next } $1 in named' <(echo "$1") -)
    [ -n "$now" ] || return 0
    if ((SECONDS >= deadline)); then
      echo "$now"
      return 1
    fi
    sleep 0.2
  done
}

found=$(left)
# A program a test asked to end as it finished may still be ending.
if [ -z "$found" ] || found=$(still_left "$found"); then
  echo "no program of a test is left running"
  exit 0
fi
while IFS=$'\t' read -r pid test; do
  echo "left running by the test ${test}: $(cat "/proc/$pid/comm" 2>/dev/null)" \
    "(pid $pid: $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | cut -c1-200))" >&2
  kill -TERM "$pid" 2>/dev/null
done <<<"$found"
if ! found=$(still_left "$found"); then
  while IFS=$'\t' read -r pid test; do
    kill -KILL "$pid" 2>/dev/null
  done <<<"$found"
fi
exit 1
