#!/usr/bin/env bash
# The Debian packages of a build tree, made with `cpack -G DEB` into a scratch folder: the two
# packages merl and merl-hostsim are each under the size limit, carry
# /usr/share/doc/<package>/copyright and changelog.gz, and hold only stripped binaries; no file is
# in both; the debug packages merl-dbgsym and merl-hostsim-dbgsym depend on their package of the
# same version and hold nothing but the debug files of its binaries, one for each, named after
# its build id; unpacked together into a scratch root, the two packages run the main job.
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
names() { for file in "$@"; do dpkg-deb -f "$file" Package; done | sort | xargs; }
packages=("$scratch"/out/*.deb)
[ "$(names "${packages[@]}")" = "merl merl-hostsim" ] ||
  fail "expected the packages merl and merl-hostsim: ${packages[*]}"
[ "$(names "$scratch"/out/*.ddeb)" = "merl-dbgsym merl-hostsim-dbgsym" ] ||
  fail "expected the debug packages merl-dbgsym and merl-hostsim-dbgsym:" "$scratch"/out/*.ddeb

for deb in "${packages[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  size=$(stat -c %s "$deb")
  ((size < limit)) || fail "$name is $size bytes, the limit is $limit"
  dpkg-deb -c "$deb" | awk '{print $6}' >"$scratch/$name.files"
  for document in copyright changelog.gz; do
    grep -qx "./usr/share/doc/$name/$document" "$scratch/$name.files" ||
      fail "$name has no /usr/share/doc/$name/$document"
  done
  dpkg-deb -x "$deb" "$scratch/root"

  # Its binaries, all read by one readelf: each stripped, and each with a build id.
  elves=()
  while IFS= read -r file; do
    [ -f "$scratch/root/$file" ] && [ ! -L "$scratch/root/$file" ] || continue
    magic=""
    IFS= read -r -n 4 magic <"$scratch/root/$file" || true
    [ "$magic" = $'\x7fELF' ] && elves+=("$scratch/root/$file")
  done < <(grep -v '/$' "$scratch/$name.files")
  ((${#elves[@]} > 0)) || fail "$name holds no binaries"
  # readelf names each file it reads only when it reads more than one.
  readelf -n -S -W "${elves[@]}" | awk -v file="${elves[0]}" '
    /^File: / { file = substr($0, 7) }
    /\.symtab|\.debug_/ { print "unstripped " file }
    /Build ID: / { print "id " $NF }' | sort -u >"$scratch/$name.elves"
  ! grep '^unstripped' "$scratch/$name.elves" || fail "$name holds unstripped binaries"
  (($(grep -c '^id ' "$scratch/$name.elves") == ${#elves[@]})) ||
    fail "not every binary of $name has a build id of its own"

  version=$(dpkg-deb -f "$deb" Version)
  debug="$scratch/out/$name-dbgsym_${version}_$(dpkg-deb -f "$deb" Architecture).ddeb"
  [ -f "$debug" ] || fail "no $(basename "$debug")"
  [ "$(dpkg-deb -f "$debug" Depends)" = "$name (= $version)" ] ||
    fail "$name-dbgsym depends on '$(dpkg-deb -f "$debug" Depends)'"
  dpkg-deb -c "$debug" | awk '{print $6}' | grep -v '/$' >"$scratch/$name.debug"
  ! grep -v -x './usr/lib/debug/\.build-id/[0-9a-f][0-9a-f]/[0-9a-f]*\.debug' \
    "$scratch/$name.debug" || fail "$name-dbgsym holds more than debug files"
  [ "$(sed 's|^./usr/lib/debug/\.build-id/\(..\)/\(.*\)\.debug$|id \1\2|' "$scratch/$name.debug" |
    sort -u)" = "$(grep '^id ' "$scratch/$name.elves")" ] ||
    fail "the debug files of $name-dbgsym are not those of the binaries of $name"
done
duplicates=$(cat "$scratch"/*.files | grep -v '/$' | sort | uniq -d)
[ -z "$duplicates" ] || fail "files in two packages: $duplicates"

"$scratch/root/opt/merl/bin/main_job.sh"
echo "package check done: $(basename -a "${packages[@]}" "$scratch"/out/*.ddeb)"
