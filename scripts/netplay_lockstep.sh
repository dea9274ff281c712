#!/usr/bin/env bash
# Lock-step across processes: a host and clients of the real program, headless, on loopback, play
# the eight-player sample mission with KORVELA_TEST_HASH, and every process must write the same
# checksum trail. One client can be made to die at a cycle (its player must leave on one agreed
# cycle: the others' trails stay equal), and the host too (a new host is elected and the others
# play on to the end).
#
#   scripts/netplay_lockstep.sh BUILD_DIR [PROCESSES] [CYCLES] [CLIENT_DIES_AT] [HOST_DIES_AT] [HOSTILE]
#
# HOSTILE 1 makes the last client hostile: every 50 cycles it sends orders for another player,
# orders with wild values and malformed frames; the host refuses them and the trails stay equal.
# Defaults: 8 processes, 40000 cycles, a client dies at 5000, the host at 10000 (0: nobody dies).
# Half of the players beyond the persons are computer players. Prints the cycles per second and
# the turn latency; exits 0 when every survivor's trail is equal and reaches the last cycle.
set -u
build=${1:?usage: netplay_lockstep.sh BUILD_DIR [PROCESSES] [CYCLES] [CLIENT_DIES_AT] [HOST_DIES_AT]}
build=$(cd "$build" && pwd)
procs=${2:-8}
cycles=${3:-40000}
client_dies=${4:-5000}
host_dies=${5:-10000}
hostile=${6:-0}
persons=$procs
computers=$(( 8 - procs < 0 ? 0 : (8 - procs) ))
[ "$computers" -gt 4 ] && computers=4
mission='Data\Campaigns\multiplay\Coast.mis'
# A port of this run's own, on loopback only.
port=$(( 21000 + ($$ % 4000) ))
work=$(mktemp -d "${TMPDIR:-/tmp}/korvela-lockstep.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# KORVELA_SAMPLE_DIR: a game folder written before, taken instead of writing one.
# shellcheck source=scripts/sample_folder.sh
. "$(dirname "$0")/sample_folder.sh"
sample_folder "$build" "$work/base" || { echo "lockstep: no sample data"; exit 1; }

start=$(date +%s.%N)
pids=()
for ((i = 0; i < procs; ++i)); do
  dir="$work/p$i"
  cp -r "$work/base" "$dir"
  if [ "$i" -eq 0 ]; then
    net="host,port=$port,name=Host,mission=$mission,persons=$persons,computers=$computers,step=1,interval=1,speed=1,cycles=$cycles"
    [ "$host_dies" -gt 0 ] && net="$net,die=$host_dies"
  else
    # A client that becomes the host after a hand-over runs the same turn.
    net="join,port=$port,name=Player$i,mission=$mission,step=1,interval=1,speed=1,cycles=$cycles"
    [ "$i" -eq 1 ] && [ "$client_dies" -gt 0 ] && net="$net,die=$client_dies"
    [ "$i" -eq $((procs - 1)) ] && [ "$hostile" -eq 1 ] && net="$net,hostile"
  fi
  ( cd "$dir" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 XDG_RUNTIME_DIR="$dir" \
      KORVELA_TEST_NET="$net" KORVELA_TEST_HASH="$dir/trail.txt" \
      timeout 3600 "$build/korvela" >/dev/null 2>&1 ) &
  pids+=($!)
  # The host listens before the first client searches.
  [ "$i" -eq 0 ] && sleep 2
done
for pid in "${pids[@]}"; do wait "$pid"; done
end=$(date +%s.%N)

status=0
ref=""
for ((i = 0; i < procs; ++i)); do
  dir="$work/p$i"
  lines=$(wc -l < "$dir/trail.txt" 2>/dev/null || echo 0)
  dead=0
  { [ "$i" -eq 0 ] && [ "$host_dies" -gt 0 ]; } && dead=1
  { [ "$i" -eq 1 ] && [ "$client_dies" -gt 0 ]; } && dead=1
  echo "lockstep: process $i wrote $lines cycles$([ $dead -eq 1 ] && echo ' (made to die)')"
  if [ $dead -eq 0 ]; then
    if [ "$lines" -lt "$cycles" ]; then
      echo "lockstep: process $i stopped early"; status=1
      tail -5 "$dir/ReportError.log" 2>/dev/null
    fi
    head -n "$cycles" "$dir/trail.txt" > "$dir/trail.cut"
    if [ -z "$ref" ]; then ref="$dir/trail.cut"; elif ! cmp -s "$ref" "$dir/trail.cut"; then
      echo "lockstep: process $i's trail differs from the first survivor's"; status=1
      diff "$ref" "$dir/trail.cut" | head -4
    fi
  else
    # What a dead process wrote is the start of the survivors' trail.
    n=$(wc -l < "$dir/trail.txt" 2>/dev/null || echo 0)
    if [ -n "$ref" ] && [ "$n" -gt 0 ] && ! cmp -s <(head -n "$n" "$ref") "$dir/trail.txt"; then
      echo "lockstep: process $i's trail differs before it died"; status=1
    fi
  fi
done
secs=$(echo "$end - $start" | bc)
echo "lockstep: $procs processes, $cycles cycles in $secs s: $(echo "scale=1; $cycles / $secs" | bc) cycles/s, $(echo "scale=2; 1000 * $secs / $cycles" | bc) ms per turn"
[ $status -eq 0 ] && echo "lockstep: every surviving process wrote the same trail"
exit $status
