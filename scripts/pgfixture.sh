#!/usr/bin/env bash
# The test server for CTest's tests labelled `server`: `start ENVFILE` writes the server's URI and
# password file into ENVFILE (starting a private server unless PV_TEST_PG already names one, as
# scripts/test.sh does); `stop ENVFILE` stops the server it started.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cmd="${1:?start|stop}"
env="${2:?env file}"
stop_started() {
  if [[ -f "$env" ]]; then
    dir="$(sed -n 3p "$env")"
    [[ -n "$dir" && -d "$dir" ]] && "$here/pgserver.sh" stop "$dir"
  fi
  rm -f "$env"
}
case "$cmd" in
start)
  stop_started
  if [[ -n "${PV_TEST_PG:-}" ]]; then
    printf '%s\n%s\n\n' "$PV_TEST_PG" "${PGPASSFILE:-}" > "$env"
    exit 0
  fi
  dir="$(mktemp -d /tmp/pvctest-pg.XXXXXX)"
  uri="$("$here/pgserver.sh" start "$dir" "${PV_TEST_PG_PORT:-55450}")"
  printf '%s\n%s\n%s\n' "$uri" "$dir/pgpass" "$dir" > "$env"
  ;;
stop) stop_started ;;
esac
