#!/usr/bin/env bash
# The system as installed: `cmake --install` of a build tree into a scratch prefix that is then
# moved to another folder. Every installed header compiles on its own (as C++, and those of
# client applications in C as C), the moved copy runs the main job as installed beside the
# programs, and a C client compiled against its headers and linked against its run-time library
# runs host commands against the simulated host, with neither MERL_LIBPATH nor LD_LIBRARY_PATH:
# everything is found relative to the install.
# Usage: tools/install_test.sh BUILD_DIRECTORY C_COMPILER CXX_COMPILER [COMPILER_FLAGS...]
# (the flags the build's code needs in a program, such as its sanitizers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
cc=$2
cxx=$3
shift 3
scratch=$(mktemp -d)
host_pid=""
finish() {
  local status=$?
  if [ -n "$host_pid" ]; then
    kill -TERM "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap finish EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}
unset MERL_LIBPATH LD_LIBRARY_PATH

cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/moved"
prefix=$scratch/moved

# The layout, and no binary that looks for anything in the build tree.
for path in bin/KTXCTCPD bin/MERLSRV bin/KTXCMSGP lib/libGWQCWVC9.so lib/libKTXUTLPP.so \
  lib/libktxccdlg.so lib/libktxcreq.so share/merl/GWQCWVCC.MSG share/merl/KTXCTCPD.8888.svg \
  include/runtime/host/api/host_command_exports.h include/request/ktxcreq.h; do
  [ -e "$prefix/$path" ] || fail "$path is not installed"
done
[ -d "$prefix/share/merl/SYSTEM" ] || fail "share/merl/SYSTEM is not installed"
[ ! -e "$prefix/lib/libHLKNL.so" ] || fail "the connectivity product's library is installed"
for file in "$prefix"/bin/* "$prefix"/lib/*.so; do
  [[ $file != *.sh ]] || continue
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\].*/\1/p')
  case $runpath in *"$build"*) fail "$(basename "$file") has the run path $runpath" ;; esac
done

for header in $(cd "$prefix/include" && find . -name '*.h' | sort); do
  header=${header#./}
  printf '#include "%s"\n' "$header" |
    "$cxx" -std=c++20 -fsyntax-only -I"$prefix/include" -x c++ - ||
    fail "$header does not compile on its own as C++"
  case $header in
    runtime/host/api/* | request/ktxcreq.h | request/client/*)
      printf '#include "%s"\n' "$header" |
        "$cc" -std=c11 -fsyntax-only -I"$prefix/include" -x c - ||
        fail "$header does not compile on its own as C"
      ;;
  esac
done

"$prefix/bin/main_job.sh"

# The C client, built as an application would be: the installed headers and library only.
"$cc" "$@" -I"$prefix/include" -o "$scratch/client" \
  "$root/runtime/host/api/tests/host_command_c_client.c" \
  -L"$prefix/lib" -lGWQCWVC9 -Wl,-rpath,"$prefix/lib"

export MERL_HOME=$scratch/home MERL_SHM_DIR=$scratch/shm MERL_UI=headless
mkdir -p "$MERL_HOME"
for attempt in 1 2 3 4 5; do
  offset=$((20000 + RANDOM % 30000))
  "$prefix/bin/hostsim" --listen 127.0.0.1 --port-offset "$offset" --data "$scratch/host" \
    --user HANS:HANSPW >"$scratch/host.log" 2>&1 &
  host_pid=$!
  for ((tries = 600; tries > 0; --tries)); do
    grep -q "hostsim ready" "$scratch/host.log" && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "hostsim ready" "$scratch/host.log" && break
  kill -TERM "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
done
[ -n "$host_pid" ] || fail "the simulated host did not start"
echo "HOST 127.0.0.1 $offset" >"$MERL_HOME/hosts"
"$scratch/client" HOST hans hanspw || fail "the C client failed (step $?)"
echo "install test done: the moved install ran the main job and a C client"
