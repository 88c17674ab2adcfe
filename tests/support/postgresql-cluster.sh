#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests, on 127.0.0.1.
#   postgresql-cluster.sh start DIR   initdb in DIR/data, start on a free port,
#                                     write the connection base to DIR/uri
#   postgresql-cluster.sh stop DIR    stop it and remove DIR
# The server refuses to run as root: as root, everything runs as the
# unprivileged user "postgres" (made by Debian's postgresql-15 package).
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
action=${1:?start or stop}
dir=${2:?cluster directory}

as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); fi

case "$action" in
start)
  if [ ! -x "$bin/initdb" ]; then
    echo "no PostgreSQL 15 server in $bin: run scripts/setup.sh (package postgresql-15)" >&2
    exit 1
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ ${#as_owner[@]} -gt 0 ]; then chown postgres: "$dir"; fi
  # UTF-8 with Unicode character classes, so that pg_trgm indexes Chinese;
  # no fsync: nothing here outlives the test run.
  "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 --auth=trust \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  for attempt in $(seq 1 20); do
    port=$(( 20000 + (RANDOM % 20000) ))
    if "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
         -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
         >/dev/null 2>&1; then
      "${as_owner[@]}" "$bin/psql" -h 127.0.0.1 -p "$port" -U postgres -d template1 -q \
        -c "CREATE EXTENSION IF NOT EXISTS pg_trgm" >/dev/null
      echo "postgresql://postgres@127.0.0.1:$port" >"$dir/uri"
      chmod a+r "$dir/uri"
      echo "PostgreSQL 15 test cluster on 127.0.0.1:$port in $dir"
      exit 0
    fi
  done
  echo "the PostgreSQL test cluster did not start; its log:" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
  ;;
stop)
  if [ -d "$dir/data" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 64
  ;;
esac
