#!/bin/sh
# The computer players on generated maps of every size, long play: the generated-maps test of
# tests/game with its large cases (up to 300 x 600 cells and eight players) switched on.
# Usage: scripts/generated_maps.sh BUILD_DIR   (a Release build with tests_game, korvela-simrun and
# korvela-sampledata built). Exits 0 when every computer player of every map built its economy.
set -eu
exec "$(dirname "$0")/long_play.sh" "${1:?usage: scripts/generated_maps.sh BUILD_DIR}" 'Sizes/GeneratedMaps.*'
