#!/usr/bin/env bash
# The computer players at war on every sample mission and map: each mission of the sample folder's
# Data\Campaigns and each map of its Maps\ (a random map with the sample setup), every slot a
# computer player, played by the simulation runner for CYCLES cycles on each seed. Prints per game
# the first attack and the defeats, and per player what it held at the end: workers, soldiers,
# buildings, research finished, attack groups formed, and its warships, troop transports and
# aircraft.
#
#   scripts/runner_games.sh BUILD_DIR [SEEDS] [CYCLES]
#
# Defaults: seed "1" (a space-separated list plays each), 40000 cycles. Build the runner in a
# Release tree for speed (README, "Simulation runner"). KORVELA_SAMPLE_DIR names a game folder
# written before; KORVELA_JOBS the games side by side (default: the machine's processors);
# KORVELA_RUNNER_KEEP=FOLDER keeps each game's whole runner output there. Exits 0 when every game
# ran to its end.
set -u
build=${1:?usage: runner_games.sh BUILD_DIR [SEEDS] [CYCLES]}
build=$(cd "$build" && pwd) || exit 1
read -r -a seeds <<<"${2:-1}"
cycles=${3:-40000}
jobs=${KORVELA_JOBS:-$(nproc 2>/dev/null || echo 2)}
simrun="$build/tools/simrun/korvela-simrun"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvela-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/sample_folder.sh
. "$(dirname "$0")/sample_folder.sh"
sample_folder "$build" "$work/base" || { echo "runner games: no sample data"; exit 1; }
games=()
while IFS= read -r mission; do
  games+=("$(printf '%s' "$mission" | tr / '\134')")
done < <(cd "$work/base" && find Data/Campaigns -name '*.mis' | sort)
# NewMap.dat is the editor's blank map: it holds no players, so there is no war to watch.
for map in "$work"/base/Maps/*.dat "$work"/base/Maps/*.map; do
  [ "$(basename "$map")" = NewMap.dat ] && continue
  games+=("Maps\\$(basename "$map")")
done
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1
mkdir -p "$work/out"

# One game on one seed. The runner only reads the game folder, so every game shares it; each runs in
# a folder of its own, where its error log is written.
play() {
  local out=$1 game=$2 seed=$3 dir=$4
  mkdir -p "$dir"
  ( cd "$dir" && "$simrun" "$work/base" "$game" "$cycles" --seed "$seed" --computer 0,1,2,3,4,5,6,7 \
      --counts --army --events >"$out" 2>/dev/null )
  echo "status $?" >>"$out"
}

# The games differ in length several times over: a new one starts as soon as any has ended.
for seed in "${seeds[@]}"; do
  for i in "${!games[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    play "$work/out/$seed-$i.txt" "${games[$i]}" "$seed" "$work/run/$seed-$i" &
  done
done
wait

failed=0 withdefeat=0 total=0
for seed in "${seeds[@]}"; do
  for i in "${!games[@]}"; do
    out="$work/out/$seed-$i.txt"
    total=$((total + 1))
    grep -q '^status 0$' "$out" || failed=$((failed + 1))
    grep -Eq 'defeated-at [1-9]' "$out" && withdefeat=$((withdefeat + 1))
    # The runner's counts line gives research and the fleet, its army line the rest.
    awk -v game="${games[$i]}" -v seed="$seed" '
      /^first attack at cycle/ { first = $5; sub(":", "", first) }
      /^player [0-9]: farms / {
        p = $2; sub(":", "", p)
        for (k = 3; k < NF; ++k) {
          if ($k == "research-done") research[p] = $(k + 1)
          if ($k == "ships") fleet[p] = $(k + 1) "/" $(k + 3) "/" $(k + 5)
        }
      }
      /^player [0-9]: workers / {
        p = $2; sub(":", "", p); players[++count] = p
        army[p] = $4 "/" $6 "/" $12; attacks[p] = $14; fell[p] = $18
        if ($18 != "0") defeats = defeats " p" p "@" $18
      }
      /^status / { status = $2 }
      END {
        printf "%s seed %s: first attack %s, defeats%s%s\n", game, seed, first == "" ? "none" : first,
               defeats == "" ? " none" : defeats, status == "0" ? "" : " (the runner failed: status " status ")"
        for (k = 1; k <= count; ++k) {
          p = players[k]
          printf "  player %s: workers/soldiers/buildings %s research %s attacks %s ships/transports/aircraft %s%s\n",
                 p, army[p], research[p], attacks[p], fleet[p], fell[p] == "0" ? "" : " defeated at " fell[p]
        }
      }' "$out"
    if [ -n "${KORVELA_RUNNER_KEEP:-}" ]; then
      mkdir -p "$KORVELA_RUNNER_KEEP"
      cp "$out" "$KORVELA_RUNNER_KEEP/$(printf '%s' "${games[$i]}" | tr '\134' '_')-seed$seed.txt"
    fi
  done
done
echo "$withdefeat of $total games with a defeat in $cycles cycles"
[ "$failed" -eq 0 ] || { echo "$failed runs failed"; exit 1; }
