#!/bin/sh
# Checks the #include "..." lines of a source tree (paths relative to its root) against the
# layering rules; prints each offence with the file and the include, and fails when there is one.
#   - platform/ includes nothing of the product (runtime/, utility/, request/, registry/) nor of
#     outside/: it is the ground floor that both stand on.
#   - hostsim/ includes only hostsim/, common/ and platform/ (its tests also outside/, the
#     workstation's libraries they talk to it through), and common/ only common/ and platform/:
#     the simulated host shares no code with the product, so that a fault cannot hide on both
#     sides of a protocol.
#   - the includes of files form no circle.
# With --units, it prints instead the circles between units (x.h and x.cpp taken as one), which
# the rules allow, and always succeeds.
# Usage: check_includes.sh [--units] ROOT
set -eu
mode=files
if [ "${1:-}" = "--units" ]; then
  mode=units
  shift
fi
[ $# -eq 1 ] || { echo "usage: $0 [--units] ROOT" >&2; exit 2; }
cd "$1"

# One line per file ("F path"), then one per include ("I path included").
files=$(mktemp)
trap 'rm -f "$files"' EXIT
find . \( -path ./build -o -path ./.git \) -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
       -o -name '*.inc' \) -print | sed 's|^\./||' | LC_ALL=C sort >"$files"
{
  sed 's/^/F /' "$files"
  tr '\n' '\0' <"$files" | xargs -0 awk '
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      line = $0
      sub(/^[^"]*"/, "", line)
      sub(/".*$/, "", line)
      print "I " FILENAME " " line
    }'
} | awk -v mode="$mode" '
function under(path, folder) { return substr(path, 1, length(folder)) == folder }
function offend(text) { print text; bad = 1 }
function node(path) {
  if (!(path in id)) { id[path] = ++nodes; name[nodes] = path; degree[nodes] = 0 }
  return id[path]
}
function edge(from, to,   u, v) {
  u = node(from); v = node(to)
  if ((u, v) in linked) return
  linked[u, v] = 1
  next_of[u, ++degree[u]] = v
}
# The unit of a file: its path without the extension.
function unit(path) { sub(/\.[^.\/]*$/, "", path); return path }

$1 == "F" { exists[$2] = 1; if (mode == "files") node($2); next }
$1 == "I" {
  file = $2; included = $3
  if (under(file, "platform/") && (under(included, "runtime/") || under(included, "utility/") ||
      under(included, "request/") || under(included, "registry/") ||
      under(included, "outside/")))
    offend(file " includes " included ": platform/ includes nothing of the product nor of outside/")
  if (under(file, "hostsim/") && !under(included, "hostsim/") && !under(included, "common/") &&
      !under(included, "platform/") && !(under(included, "outside/") && file ~ /\/tests\//))
    offend(file " includes " included \
           ": hostsim/ includes only hostsim/, common/, platform/ (its tests also outside/)")
  if (under(file, "common/") && !under(included, "common/") && !under(included, "platform/"))
    offend(file " includes " included ": common/ includes only common/ and platform/")
  if (!(included in exists)) next
  if (mode == "files") edge(file, included)
  else if (unit(file) != unit(included)) edge(unit(file), unit(included))
  next
}

# The strongly connected components (Tarjan, with an explicit stack): each with more than one
# member, or a member that includes itself, is a circle.
END {
  count = 0
  for (start = 1; start <= nodes; start++) {
    if (start in order) continue
    top = 1; frame[1] = start; at[1] = 0
    order[start] = low[start] = ++count; stack[++depth] = start; on_stack[start] = 1
    while (top > 0) {
      v = frame[top]
      if (at[top] < degree[v]) {
        w = next_of[v, ++at[top]]
        if (!(w in order)) {
          frame[++top] = w; at[top] = 0
          order[w] = low[w] = ++count; stack[++depth] = w; on_stack[w] = 1
        } else if (on_stack[w] && order[w] < low[v]) {
          low[v] = order[w]
        }
        continue
      }
      if (low[v] == order[v]) report(v)
      top--
      if (top > 0 && low[v] < low[frame[top]]) low[frame[top]] = low[v]
    }
  }
  if (mode == "files" && !bad) print "include rules hold: " nodes " files"
  exit mode == "files" ? bad : 0
}

# Pops the component whose root is v and prints it as a circle when it is one: its members, and
# in the files mode each include between them.
function report(v,   members, size, w, i, j, text) {
  size = 0
  do {
    w = stack[depth--]; on_stack[w] = 0; members[++size] = w
  } while (w != v)
  if (size == 1 && !((v, v) in linked)) return
  text = ""
  for (i = size; i >= 1; i--) text = text (i < size ? ", " : "") name[members[i]]
  if (mode == "units") { print "unit circle: " text; return }
  offend("include circle: " text)
  for (i = size; i >= 1; i--)
    for (j = size; j >= 1; j--)
      if ((members[i], members[j]) in linked)
        print "  " name[members[i]] " includes " name[members[j]]
}
'
