#!/usr/bin/env bash
# No library calls a higher floor: for each floor's library, every symbol it leaves undefined must be
# defined by itself or a floor below it whenever a floor above defines it. The includes are checked at
# build time (cmake/floors.cmake); this is the same rule at link level, where a declaration in a shared
# header (include/) could still hide a call upwards.
#   floor_links.sh NM LIBRARY... (lowest floor first; the kernel's import library may come first)
set -uo pipefail
nm=$1
shift
[ $# -ge 2 ] || { echo "usage: floor_links.sh NM LIBRARY..."; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

names=()
i=0
for lib in "$@"; do
  [ -f "$lib" ] || { echo "FAIL $lib: not built"; exit 1; }
  # Global symbols only; the defined ones of every kind a reference can be bound to.
  "$nm" -g "$lib" 2>/dev/null | awk 'NF >= 2 && $(NF-1) == "U" { print $NF }' | sort -u >"$dir/u$i"
  "$nm" -g --defined-only "$lib" 2>/dev/null | awk 'NF >= 3 { print $NF }' | sort -u >"$dir/d$i"
  names+=("$(basename "$lib")")
  i=$((i + 1))
done
count=$i

fail=0
: >"$dir/below"
for ((i = 0; i < count; i++)); do
  sort -u "$dir/below" "$dir/d$i" -o "$dir/below"
  : >"$dir/above"
  for ((k = i + 1; k < count; k++)); do
    cat "$dir/d$k" >>"$dir/above"
  done
  sort -u "$dir/above" -o "$dir/above"
  # Undefined here and below, defined above.
  comm -23 "$dir/u$i" "$dir/below" | comm -12 - "$dir/above" >"$dir/up"
  if [ -s "$dir/up" ]; then
    fail=1
    echo "FAIL ${names[$i]} calls up a floor:"
    while read -r symbol; do
      owner=""
      for ((k = i + 1; k < count; k++)); do
        if grep -qxF -- "$symbol" "$dir/d$k"; then owner=${names[$k]}; break; fi
      done
      echo "  $symbol (defined in $owner)"
    done <"$dir/up"
  else
    echo "ok   ${names[$i]}: $(wc -l <"$dir/u$i") undefined symbols, none defined only above"
  fi
done
exit $fail
