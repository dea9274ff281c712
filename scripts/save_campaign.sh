#!/usr/bin/env bash
# A loaded game is the saved game: the eight-player sample mission (Coast, every slot a computer
# player) and every sample map (a random map with the sample setup, every slot a computer player)
# are played by the simulation runner without a break and saved at each save cycle; each save is
# loaded and played on. The loaded game's checksum must be the saved game's, and its trail the
# uninterrupted trail for the cycles after.
#
#   scripts/save_campaign.sh BUILD_DIR [AFTER] [SAVE_CYCLES] [GAMES]
#
# Defaults: 20000 cycles after each save, saves at "1000 5000 15000 30000 60000", and GAMES the mission
# and every map of the sample folder's Maps\ (a space-separated list of game paths overrides them).
# Build the runner in a Release tree for speed (README, "Simulation runner"). KORVELA_SAMPLE_DIR
# names a game folder written before; KORVELA_JOBS the runs side by side (default 2);
# KORVELA_TRAIL_EVERY N compares the checksum of every N-th cycle only (default 1, every cycle: the
# checksum costs more than the cycle, and a game that went astray stays astray). Prints one line per
# save and exits 0 when every save held.
set -u
build=${1:?usage: save_campaign.sh BUILD_DIR [AFTER] [SAVE_CYCLES] [GAMES]}
build=$(cd "$build" && pwd)
after=${2:-20000}
read -r -a cycles <<<"${3:-1000 5000 15000 30000 60000}"
jobs=${KORVELA_JOBS:-2}
simrun="$build/tools/simrun/korvela-simrun"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvela-saves.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/sample_folder.sh
. "$(dirname "$0")/sample_folder.sh"
sample_folder "$build" "$work/base" || { echo "saves: no sample data"; exit 1; }
if [ -n "${4:-}" ]; then
  read -r -a games <<<"$4"
else
  games=('Data\Campaigns\Sample\Coast.mis')
  # NewMap.dat is the editor's blank map: it holds no players, so there is no game to save.
  for map in "$work"/base/Maps/*.dat "$work"/base/Maps/*.map; do
    [ "$(basename "$map")" = NewMap.dat ] && continue
    games+=("Maps\\$(basename "$map")")
  done
fi
last=0
for c in "${cycles[@]}"; do [ "$c" -gt "$last" ] && last=$c; done
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1
every=${KORVELA_TRAIL_EVERY:-1}
options=(--seed 5 --computer 0,1,2,3,4,5,6,7 --every "$every")

# One game: the uninterrupted run with every save, then each save loaded; one result line a save.
play() {
  local n=$1 game=$2 dir="$work/g$1"
  cp -r "$work/base" "$dir"
  mkdir -p "$dir/Save"
  local saveargs=()
  for c in "${cycles[@]}"; do saveargs+=(--save-at "$c" "Save\\at$c.svg"); done
  ( cd "$dir" && "$simrun" . "$game" $((last + after)) "${options[@]}" "${saveargs[@]}" >whole.txt 2>/dev/null ) || {
    echo "$game: the uninterrupted run failed"; return 1; }
  # The loads run side by side: each is a game of its own.
  local pids=()
  for c in "${cycles[@]}"; do
    ( cd "$dir" && "$simrun" . - "$after" "${options[@]}" --load "Save\\at$c.svg" >"load$c.txt" 2>/dev/null; echo $? >"status$c" ) &
    pids+=($!)
  done
  wait "${pids[@]}"
  local status=0
  for c in "${cycles[@]}"; do
    if [ "$(cat "$dir/status$c")" != 0 ]; then
      echo "$game save $c: the loaded run failed"; status=1; continue
    fi
    local saved loaded
    saved=$(grep -m1 "^saved $c " "$dir/whole.txt" | cut -d' ' -f2-)
    loaded=$(grep -m1 '^loaded ' "$dir/load$c.txt" | cut -d' ' -f2-)
    # The uninterrupted trail's cycles after the save, against the loaded run's.
    grep -v '^saved ' "$dir/whole.txt" | awk -v from=$((c + 1)) -v to=$((c + after)) '$1 >= from && $1 <= to' >"$dir/want$c.txt"
    grep -v '^loaded ' "$dir/load$c.txt" >"$dir/got$c.txt"
    if [ -z "$saved" ] || [ "$saved" != "$loaded" ]; then
      echo "$game save $c: FAILED, loaded checksum '$loaded' for saved '$saved'"
      status=1
    elif ! cmp -s "$dir/want$c.txt" "$dir/got$c.txt" || [ "$(wc -l <"$dir/got$c.txt")" -ne $((after / every)) ]; then
      local first
      first=$(diff "$dir/want$c.txt" "$dir/got$c.txt" | grep -m1 '^>' | cut -d' ' -f2)
      echo "$game save $c: FAILED, the trail differs from cycle ${first:-?} on"
      status=1
    else
      echo "$game save $c: ok, $after cycles alike"
    fi
  done
  rm -rf "$dir"
  return $status
}

start=$(date +%s)
failed=0
pids=()
i=0
for game in "${games[@]}"; do
  play $i "$game" >"$work/result$i.txt" &
  pids+=($!)
  i=$((i + 1))
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for ((k = 0; k < i; ++k)); do cat "$work/result$k.txt"; done
echo "saves: $(( $(date +%s) - start )) s, $([ $failed -eq 0 ] && echo 'every save held' || echo 'FAILED')"
exit $failed
