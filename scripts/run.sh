#!/usr/bin/env bash
# Sets up, builds and starts the program on its embedded default database (bin/Data/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh" "$build"
bin="$build/bin"
if [[ -x "$bin/pvhost" ]]; then
  exec "$bin/pvhost" "$@"
fi
# Until the host window exists: make the default database and show what it holds.
mkdir -p "$bin/Data"
db="$bin/Data/Default.pvd"
[[ -e "$db" ]] || "$bin/pvledger" create "$db"
"$bin/pvledger" info "$db"
