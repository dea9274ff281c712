# shellcheck shell=bash
# Sourced by the scripts that play the sample game: sample_folder BUILD_DIR DEST puts a sample game
# folder at DEST, a copy of the one KORVELA_SAMPLE_DIR names (written before) or one written afresh
# by the build's sample-data builder. Fails when neither can be had.
sample_folder() {
  if [ -n "${KORVELA_SAMPLE_DIR:-}" ]; then
    cp -r "$KORVELA_SAMPLE_DIR" "$2"
  else
    "$1/tools/sampledata/korvela-sampledata" "$2" >/dev/null
  fi
}
