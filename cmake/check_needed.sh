#!/usr/bin/env bash
# Fails when a deliverable links a deliverable that it may not link.
#   check_needed.sh READELF RULES
# RULES (written by cmake/MerlTargets.cmake) has lines "library;<file name>" for every
# deliverable library and "deliverable;<built file>;<file names it may link, ','-separated>".
set -euo pipefail
readelf=$1
rules=$2

declare -A library=()
deliverables=()
while IFS=';' read -r kind file allowed; do
  case $kind in
    library) library[$file]=1 ;;
    deliverable) deliverables+=("$file;$allowed") ;;
  esac
done <"$rules"
((${#deliverables[@]})) || { echo "no deliverables in $rules"; exit 1; }

status=0
for entry in "${deliverables[@]}"; do
  file=${entry%%;*}
  allowed=",${entry#*;},"
  [[ -f $file ]] || { echo "$file: not built"; status=1; continue; }
  while read -r needed; do
    if [[ -n ${library[$needed]-} && $allowed != *",$needed,"* ]]; then
      echo "$(basename "$file") links $needed, which it may not link"
      status=1
    fi
  done < <("$readelf" -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
done
exit $status
