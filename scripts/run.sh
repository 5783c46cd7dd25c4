#!/usr/bin/env bash
# Sets up, builds and starts the program on its embedded default database (bin/Data/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh" "$build"
exec "$build/bin/pvhost" "$@"
