#!/usr/bin/env bash
# The main job: a member of the simulated host goes to a workstation file and back through the
# workstation daemon. A STRMERL host server job of the simulated host registers its server MYSRV
# with the daemon KTXCTCPD; MERLSRV GET copies the member MYLIB/QRPGSRC(HELLO) into a local file,
# a record is added to the file, MERLSRV PUT sends it back, and a second GET shows the member as
# the host now holds it. Everything runs in a scratch directory (MERL_HOME, MERL_SHM_DIR, the
# host's data, the local files) that goes at the end; the daemon and the host job are stopped.
# Exit status 0 when the member came back as edited.
# Usage: tools/main_job.sh [DIRECTORY]   (a build directory or the folder of its programs,
# default: build/ci; installed, its own directory: DIR/bin/main_job.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -x "$here/MERLSRV" ]; then
  default=$here
else
  default=$here/../build/ci
fi
given=${1:-$default}
# The programs lie in the folder given, or in the bin folder of a build directory.
if [ -x "$given/MERLSRV" ]; then
  bin=$(cd "$given" && pwd)
elif [ -x "$given/bin/MERLSRV" ]; then
  bin=$(cd "$given/bin" && pwd)
else
  echo "main job: no programs in $given (neither MERLSRV nor bin/MERLSRV there)" >&2
  exit 1
fi
scratch=$(mktemp -d)
export MERL_HOME=$scratch/home MERL_SHM_DIR=$scratch/shm MERL_UI=headless
unset MERL_TRACE MERLGETDIR
bound=30  # seconds for each wait

daemon_pid=""
host_pid=""

# Polls until the command succeeds; false when it did not within the bound.
wait_until() {
  local deadline=$((SECONDS + bound))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# Asks the daemon to end; true once it has. A daemon takes the request only once its window is
# there: one that could not listen serves on, and is asked until it has ended.
quit_ended() {
  timeout "$bound" "$bin/KTXCTCPD" /QUIT >/dev/null 2>&1 || true
  ended "$1"
}
# True once the daemon has traced one of the texts.
traced() {
  local text
  for text; do
    grep -q -F -e "$text" "$scratch/daemon.log" && return 0
  done
  return 1
}

finish() {
  local status=$?
  if [ -n "$daemon_pid" ]; then
    wait_until quit_ended "$daemon_pid" || kill -KILL "$daemon_pid" 2>/dev/null || true
  fi
  if [ -n "$host_pid" ]; then
    wait_until ended "$host_pid" || kill -KILL "$host_pid" 2>/dev/null || true
  fi
  if ((status != 0)); then
    echo "main job failed; the daemon's last lines:" >&2
    tail -n 20 "$scratch/daemon.log" >&2 2>/dev/null || true
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap finish EXIT

fail() {
  echo "main job: $*" >&2
  exit 1
}

# Waits until the daemon has traced one of the texts; fails, saying what did not happen, as soon
# as the daemon has ended without them, or when none came within the bound.
await_trace() {
  local what=$1 deadline=$((SECONDS + bound))
  shift
  until traced "$@"; do
    if ended "$daemon_pid"; then
      traced "$@" && return 0  # traced just before it ended
      fail "$what: the daemon has ended"
    fi
    ((SECONDS < deadline)) || fail "$what within $bound s"
    sleep 0.05
  done
}

merlsrv() {
  echo "\$ MERLSRV $*"
  timeout "$bound" "$bin/MERLSRV" "$@"
}

# The host: user ALICE with MYLIB in her library list, and the RPG member HELLO.
mkdir -p "$scratch/host/libraries/MYLIB/QRPGSRC" "$scratch/host/users" "$scratch/work"
echo "liblist MYLIB QGPL" >"$scratch/host/users/ALICE"
printf '%s\n' '     C                   EVAL      X = 1' '     C                   RETURN' \
  >"$scratch/host/libraries/MYLIB/QRPGSRC/HELLO.RPGLE"

# The daemon on a free port: one that is taken shows in the trace, and another is tried.
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  "$bin/KTXCTCPD" -Tg "-P=$port" </dev/null >"$scratch/daemon.log" 2>&1 &
  daemon_pid=$!
  await_trace "the daemon did not start" "Waiting for a connection..." "Init server failed"
  traced "Waiting for a connection..." && break
  wait_until quit_ended "$daemon_pid" || fail "the daemon did not stop"
  daemon_pid=""
done
[ -n "$daemon_pid" ] || fail "no free port for the daemon"
echo "daemon KTXCTCPD listening on port $port"

"$bin/hostsim" --strmerl MYSRV --daemon "127.0.0.1:$port" --data "$scratch/host" \
  --job-user ALICE </dev/null >"$scratch/host.log" 2>&1 &
host_pid=$!
await_trace "the STRMERL job did not register MYSRV" "Server name 'MYSRV' added."
echo "STRMERL job of the simulated host registered server MYSRV"

cd "$scratch/work"
merlsrv GET MYSRV 'MYLIB/QRPGSRC(HELLO)' hello.rpg
cat hello.rpg
echo
# A record between the two, numbered as the local copy numbers them.
sed -i '1a 000150000000     C                   EVAL      X = X + 1' hello.rpg
merlsrv PUT MYSRV hello.rpg
merlsrv GET MYSRV 'MYLIB/QRPGSRC(HELLO)' check.txt '(' NOTAG
cat check.txt
echo
expected=$(printf '%s\n' '     C                   EVAL      X = 1' \
  '     C                   EVAL      X = X + 1' '     C                   RETURN')
[ "$(cat check.txt)" = "$expected" ] || fail "the member did not come back as edited"
echo "main job done: the member went to the workstation and back"
