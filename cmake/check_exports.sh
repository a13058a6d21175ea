#!/usr/bin/env bash
# Compares the dynamic symbols that a shared library defines with the list of what it exports.
#   check_exports.sh NM LIBRARY LIST            fails, showing the difference, when they differ
#   check_exports.sh --update NM LIBRARY LIST   rewrites LIST from the library
# Symbols are demangled and sorted. Left out are what the toolchain emits on its own: weak
# functions and unique objects (inline functions, template instantiations and inline variables,
# emitted wherever the optimiser leaves a use of them), the C++ standard library's templates and
# type information, and the symbols of the sanitizers and the linker.
set -euo pipefail

update=0
if [[ ${1-} == --update ]]; then
  update=1
  shift
fi
nm=$1
library=$2
list=$3

ignored='^((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?([a-z_ ]+ )?(std|__gnu_cxx|__cxxabiv1)::'
ignored+='|^typeinfo( name)? for [^:]*\('
ignored+='|^(__odr_asan|__asan|__ubsan|__lsan|__sanitizer|__sancov)'
ignored+='|^(_init|_fini|_edata|_end|__bss_start)$'

exports() {
  "$nm" -D --defined-only -C "$library" |
    { grep -Ev '^[0-9a-fA-F]* *[Wwu] ' || true; } |
    sed -E -e 's/^[0-9a-fA-F]* *[A-Za-z] //' \
      -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' |
    { grep -Ev "$ignored" || true; } | LC_ALL=C sort -u
}

actual=$(exports)
if ((update)); then
  {
    echo "# The dynamic symbols of $(basename "$library"), as cmake/check_exports.sh lists them."
    echo "$actual"
  } >"$list"
  exit 0
fi

[[ -f $list ]] || { echo "$list is missing: write it with $0 --update $nm $library $list"; exit 1; }
expected=$(grep -v '^#' "$list" || true)
if [[ "$actual" == "$expected" ]]; then
  exit 0
fi
echo "$(basename "$library") does not export what $list lists"
echo "(-: listed, not exported; +: exported, not listed):"
diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed -e 's/^< /-/' -e 's/^> /+/' || true
echo "After a deliberate change, rewrite the list with: $0 --update $nm $library $list"
exit 1
