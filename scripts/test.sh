#!/usr/bin/env bash
# Sets up, builds and runs every test. The server-engine tests run against a private PostgreSQL
# server started here for the run and stopped after it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh" "$build"
server="$(mktemp -d /tmp/pvtest-pg.XXXXXX)"
trap '"$here/scripts/pgserver.sh" stop "$server"' EXIT
PV_TEST_PG="$("$here/scripts/pgserver.sh" start "$server" "${PV_TEST_PG_PORT:-55433}")"
export PV_TEST_PG PGPASSFILE="$server/pgpass"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
