#!/bin/sh
# The computer players on generated maps of every size, long play: the generated-maps test of
# tests/game with its large cases (up to 300 x 600 cells and eight players) switched on.
# Usage: scripts/generated_maps.sh BUILD_DIR   (a Release build with tests_game, korvela-simrun and
# korvela-sampledata built). Exits 0 when every computer player of every map built its economy.
set -eu
build=${1:?usage: scripts/generated_maps.sh BUILD_DIR}
# The test runs in a folder of its own: a relative build folder is taken from here.
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 KORVELA_LONG_PLAY=1 \
    "$build/tests/tests_game" --gtest_filter='Sizes/GeneratedMaps.*'
