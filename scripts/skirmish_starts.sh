#!/usr/bin/env bash
# Every skirmish map of the sample folder gives the player a start that holds: each map of its
# Maps\*.dat (the maps the random-map screen offers) is played by the simulation runner as a random
# map with the sample setup, the local player (slot 0) giving no orders and every other slot a
# computer player of one level, for each of the levels the screen offers (1 to 3). The local player
# must not be defeated within CYCLES cycles; the default, 2,265, is two minutes of game time at the
# game's usual pace of one cycle every 53 ms.
#
#   scripts/skirmish_starts.sh BUILD_DIR [CYCLES]
#
# KORVELA_SAMPLE_DIR names a game folder written before; KORVELA_JOBS the games side by side
# (default 2). Prints one line a game; exits 0 when no local player was defeated and every game ran.
set -u
build=${1:?usage: skirmish_starts.sh BUILD_DIR [CYCLES]}
build=$(cd "$build" && pwd) || exit 1
cycles=${2:-2265}
jobs=${KORVELA_JOBS:-2}
simrun="$build/tools/simrun/korvela-simrun"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvela-skirmish.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/sample_folder.sh
. "$(dirname "$0")/sample_folder.sh"
sample_folder "$build" "$work/base" || { echo "skirmish starts: no sample data"; exit 1; }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1
games=()
# NewMap.dat is the editor's blank map: it holds no players, so the screen never offers it.
for map in "$work"/base/Maps/*.dat; do
  [ "$(basename "$map")" = NewMap.dat ] && continue
  for level in 1 2 3; do
    games+=("$(basename "$map") $level")
  done
done
[ "${#games[@]}" -gt 0 ] || { echo "skirmish starts: no maps"; exit 1; }
mkdir -p "$work/out"

play() {
  local out=$1 map=$2 level=$3 dir=$4
  mkdir -p "$dir"
  ( cd "$dir" && "$simrun" "$work/base" "Maps\\$map" "$cycles" --seed 1 --computer 1,2,3,4,5,6,7 \
      --level "$level" --events >"$out" 2>/dev/null )
  echo "status $?" >>"$out"
}

for i in "${!games[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  read -r map level <<<"${games[$i]}"
  play "$work/out/$i.txt" "$map" "$level" "$work/run/$i" &
done
wait

failed=0
for i in "${!games[@]}"; do
  read -r map level <<<"${games[$i]}"
  out="$work/out/$i.txt"
  if ! grep -q '^status 0$' "$out"; then
    echo "$map level $level: the runner failed"
    failed=$((failed + 1))
  elif fell=$(grep -m1 '^player 0 defeated at cycle' "$out"); then
    echo "$map level $level: $fell"
    failed=$((failed + 1))
  else
    echo "$map level $level: held"
  fi
done
echo "skirmish starts: ${#games[@]} games, $failed lost or failed"
[ "$failed" -eq 0 ]
