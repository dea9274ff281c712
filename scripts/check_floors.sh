#!/usr/bin/env bash
# Holds the floors of src/ (docs/architecture.md, Floors): from the ground up platform, core,
# devices, world, scene, ui, net, editor, game, then src/main.cpp. A file includes only headers of
# its own floor or of a floor below it; the platform includes nothing of the game; only the session
# layer of the network includes Asio.
#
#   scripts/check_floors.sh [SRC_DIR]
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../src}" && pwd)
status=0
# One pass over every quoted include: "path:line:text" with path below src/.
if ! grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$src" | sed "s|^$src/*||" | awk '
  BEGIN {
    n = split("platform core devices world scene ui net editor game", names, " ")
    for (i = 1; i <= n; i++) height[names[i]] = i
  }
  {
    path = $0; sub(/:.*/, "", path)
    header = $0; sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
    from = path; sub(/\/.*/, "", from)
    to = header; sub(/\/.*/, "", to)
    if ((from in height) && (to in height) && height[to] > height[from]) {
      print "floors: " $0 " (" from " includes " to ", a floor above it)"
      bad = 1
    }
  }
  END { exit bad }'; then
  status=1
fi
while IFS= read -r hit; do
  echo "floors: $hit (only net/session includes Asio)"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<asio' "$src" | sed "s|^$src/*||" \
           | grep -vE '^net/session/' || true)
[ $status -eq 0 ] && echo "floors: every include keeps to its floor"
exit $status
