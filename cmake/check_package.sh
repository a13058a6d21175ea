#!/usr/bin/env bash
# The Debian packages of a build tree, made with `cpack -G DEB` into a scratch folder: each is
# under the size limit, carries /usr/share/doc/<package>/copyright and changelog.gz, and holds
# only stripped binaries; no file is in two packages; unpacked together into a scratch root
# they run the main job.
# Usage: cmake/check_package.sh BUILD_DIRECTORY LIMIT_IN_MB
set -euo pipefail
build=$(cd "$1" && pwd)
limit=$(($2 * 1024 * 1024))
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package check: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
packages=("$scratch"/out/*.deb)
((${#packages[@]} == 2)) || fail "expected the packages merl and merl-hostsim: ${packages[*]}"
for deb in "${packages[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  size=$(stat -c %s "$deb")
  ((size < limit)) || fail "$name is $size bytes, the limit is $limit"
  dpkg-deb -c "$deb" | awk '{print $6}' >"$scratch/$name.files"
  for document in copyright changelog.gz; do
    grep -qx "./usr/share/doc/$name/$document" "$scratch/$name.files" ||
      fail "$name has no /usr/share/doc/$name/$document"
  done
  mkdir "$scratch/$name"
  dpkg-deb -x "$deb" "$scratch/$name"
  dpkg-deb -x "$deb" "$scratch/root"
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | tail -c 3)" = ELF ] || continue
    ! readelf -S -W "$file" | grep -q -E '\.symtab|\.debug_' ||
      fail "$name holds ${file#"$scratch/$name"} unstripped"
  done < <(find "$scratch/$name" -type f -print0)
done
duplicates=$(cat "$scratch"/*.files | grep -v '/$' | sort | uniq -d)
[ -z "$duplicates" ] || fail "files in two packages: $duplicates"

"$scratch/root/opt/merl/bin/main_job.sh"
echo "package check done: $(basename -a "${packages[@]}")"
