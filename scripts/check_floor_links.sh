#!/usr/bin/env bash
# Holds the floors of src/ at link level: a floor's library takes no symbol that a library of a
# floor above it defines. The include check (check_floors.sh) cannot see a function declared in a
# header of a lower floor and defined above it; the linker joins them all the same, and the lower
# floor then calls the upper one behind every seam.
#
#   scripts/check_floor_links.sh LIBRARY...   (the floors' static libraries, from the ground up)
#
# Crossings known and not yet moved stand in the list below, each with why; a new one fails.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "check_floor_links: give the floors' libraries from the ground up" >&2
  exit 2
fi
for lib in "$@"; do
  if [ ! -r "$lib" ]; then
    echo "check_floor_links: cannot read $lib" >&2
    exit 2
  fi
done
# The world's unit types still carry their drawing (TBasicUnit's graphic and animation virtuals,
# the ship type made by the scene).
known=$(cat <<'KNOWN'
world scene CreateShipUnitType()
world scene TBasicUnit::AddRef(unsigned char)
world scene TBasicUnit::CreateAnimationArray(TAnimationStruct**&)
world scene TBasicUnit::CreateAnimations(TAnimationStruct**)
world scene TBasicUnit::DestroyAnimations(TAnimationStruct**)
world scene TBasicUnit::Draw(TUnit*)
world scene TBasicUnit::DrawDead(TUnit*)
world scene TBasicUnit::FreeGraphic()
world scene TBasicUnit::LoadUnitGraphic(unsigned char, unsigned char, char const*)
world scene TBasicUnit::Release(unsigned char)
KNOWN
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
floor() { local n; n=$(basename "$1" .a); echo "${n#libkorvela_}"; }
# What a library takes from elsewhere, and what it offers (global symbols only); the compiler's own
# tables (vtables, type information, guard variables) follow the functions they belong to.
ignored='^(typeinfo|vtable|VTT|construction vtable|guard variable|std::|__gnu_cxx::|operator new|operator delete)'
for lib in "$@"; do
  f=$(floor "$lib")
  nm -C --undefined-only "$lib" | sed -E 's/^ *U //' | grep -vE "$ignored" | sort -u > "$work/$f.takes" || true
  nm -C --defined-only "$lib" | sed -nE 's/^[0-9a-fA-F]+ [TWVDBRGSu] //p' | grep -vE "$ignored" | sort -u > "$work/$f.offers" || true
done
status=0
libs=("$@")
for ((i = 0; i < ${#libs[@]}; i++)); do
  low=$(floor "${libs[i]}")
  for ((j = i + 1; j < ${#libs[@]}; j++)); do
    high=$(floor "${libs[j]}")
    while IFS= read -r symbol; do
      [ -z "$symbol" ] && continue
      if grep -qxF "$low $high $symbol" <<<"$known"; then
        continue
      fi
      echo "floor links: $low takes $symbol from $high, a floor above it"
      status=1
    done < <(comm -12 "$work/$low.takes" "$work/$high.offers")
  done
done
[ $status -eq 0 ] && echo "floor links: no floor takes a symbol from a floor above it"
exit $status
