#!/bin/sh
# The long cases of the game's tests that the test command leaves out: the first game of every
# single mission from the front menu, every sample mission's computer players for 20,000 cycles and
# the computer players on generated maps of every size.
# Usage: scripts/long_play.sh BUILD_DIR [FILTER]   (a build with tests_game, korvela,
# korvela-simrun and korvela-sampledata built; a Release build takes minutes, the sanitizer build
# the better part of an hour). FILTER, a gtest filter, runs some of them. Exits 0 when every case
# passed.
set -eu
build=${1:?usage: scripts/long_play.sh BUILD_DIR [FILTER]}
filter=${2:-'SingleMissions/FirstGame.*:Missions/EverySampleMission.*:Sizes/GeneratedMaps.*'}
# The tests run in a folder of their own: a relative build folder is taken from here.
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 KORVELA_LONG_PLAY=1 \
    "$build/tests/tests_game" --gtest_filter="$filter"
