#!/usr/bin/env bash
# A private PostgreSQL server for the tests: its own folder, port and socket, gone after `stop`.
# Usage: scripts/pgserver.sh start DIR [PORT]   prints the test URI (postgresql://pvtest@127.0.0.1:PORT/postgres)
#        scripts/pgserver.sh stop DIR
# The test role's password is written to DIR/pgpass (mode 600), which the tests read through PGPASSFILE.
set -euo pipefail
cmd="${1:?start|stop}"
dir="${2:?folder}"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
[[ -x "$bin/initdb" ]] || { echo "PostgreSQL server programs not found (package postgresql-15)" >&2; exit 1; }
# The server refuses to run as root; root runs it as an unprivileged account of its own, made once.
owner=pvpgtest
if [[ $(id -u) -eq 0 ]]; then
  # Two servers starting at once may both make it: the one that loses finds it made.
  id -u "$owner" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$owner" 2>/dev/null ||
    id -u "$owner" >/dev/null
  as=(runuser -u "$owner" --)
else
  as=()
fi

case "$cmd" in
start)
  port="${3:-55450}"
  mkdir -p "$dir"
  [[ $(id -u) -eq 0 ]] && chown "$owner" "$dir"
  password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
  printf '%s' "$password" > "$dir/.pw"
  [[ $(id -u) -eq 0 ]] && chown "$owner" "$dir/.pw"
  "${as[@]}" "$bin/initdb" -D "$dir/data" -U pvtest --pwfile="$dir/.pw" -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1
  rm -f "$dir/.pw"
  # The first free port from the one asked for on.
  for ((tries = 0; tries < 20; tries++)); do
    if "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -w -l "$dir/server.log" \
         -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null 2>&1; then
      break
    fi
    port=$((port + 1))
  done
  ((tries < 20)) || { echo "the test server did not start: see $dir/server.log" >&2; exit 1; }
  umask 077
  printf '127.0.0.1:%s:*:pvtest:%s\n' "$port" "$password" > "$dir/pgpass"
  echo "postgresql://pvtest@127.0.0.1:$port/postgres"
  ;;
stop)
  [[ -d "$dir/data" ]] && "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
esac
