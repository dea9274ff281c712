#!/usr/bin/env bash
# Holds the floors of src/ (docs/architecture.md, Floors): from the ground up platform, core,
# devices, world, scene, ui, net, editor, game, then src/main.cpp. A file includes only headers of
# its own floor or of a floor below it; the platform includes nothing of the game; only the session
# layer of the network includes Asio.
#
#   scripts/check_floors.sh [SRC_DIR [LEFT]]
#
# LEFT (default scripts/floors_left.txt beside this script) lists the upward includes not cut yet,
# one "path header" a line (paths below src/): they pass, every other upward include fails, and so
# does a line that no longer names one, so that the list only shrinks.
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../src}" && pwd)
left=${2:-$(dirname "$0")/floors_left.txt}
[ -f "$left" ] || left=/dev/null
status=0
# One pass over every quoted include: "path:line:text" with path below src/.
if ! grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$src" | sed "s|^$src/*||" | awk -v left="$left" '
  BEGIN {
    n = split("platform core devices world scene ui net editor game", names, " ")
    for (i = 1; i <= n; i++) height[names[i]] = i
    while ((getline line < left) > 0)
      if (line !~ /^[[:space:]]*(#|$)/) {
        split(line, f, " ")
        known[f[1] " " f[2]] = 0
      }
  }
  {
    path = $0; sub(/:.*/, "", path)
    header = $0; sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
    from = path; sub(/\/.*/, "", from)
    to = header; sub(/\/.*/, "", to)
    if ((from in height) && (to in height) && height[to] > height[from]) {
      if ((path " " header) in known) {
        known[path " " header] = 1
        next
      }
      print "floors: " $0 " (" from " includes " to ", a floor above it)"
      bad = 1
    }
  }
  END {
    for (k in known)
      if (!known[k]) {
        print "floors: " k " is listed in " left " but is no upward include any more: take its line out"
        bad = 1
      }
    exit bad
  }'; then
  status=1
fi
while IFS= read -r hit; do
  echo "floors: $hit (only net/session includes Asio)"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<asio' "$src" | sed "s|^$src/*||" \
           | grep -vE '^net/session/' || true)
listed=$(grep -cvE '^[[:space:]]*(#|$)' "$left" || true)
if [ $status -eq 0 ]; then
  if [ "${listed:-0}" -gt 0 ]; then
    echo "floors: every include keeps to its floor but the $listed listed in $left, not cut yet"
  else
    echo "floors: every include keeps to its floor"
  fi
fi
exit $status
