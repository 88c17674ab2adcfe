#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests, on 127.0.0.1.
#   postgresql-cluster.sh start DIR [--durable [SETTING=VALUE]...]
#                                     initdb in DIR/data, start on a free port,
#                                     write the connection base to DIR/uri;
#                                     --durable: the server's default settings
#                                     (fsync on) and the SETTINGs given, for
#                                     the checks of what survives a crash
#   postgresql-cluster.sh crash DIR   kill -9 the server, then start it again
#                                     on the same port (crash recovery)
#   postgresql-cluster.sh stop DIR    stop it and remove DIR
# The server refuses to run as root: as root, everything runs as the
# unprivileged user "postgres" (made by Debian's postgresql-15 package).
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
action=${1:?start or stop}
dir=${2:?cluster directory}
shift 2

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
  # UTF-8, as the note databases are;
  # no fsync for the ordinary tests: nothing there outlives the test run.
  sync=(--no-sync)
  settings=(-c fsync=off -c synchronous_commit=off -c full_page_writes=off)
  if [ "${1:-}" = "--durable" ]; then
    shift
    sync=()
    settings=()
    for setting in "$@"; do settings+=(-c "$setting"); done
  fi
  "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 --auth=trust \
    "${sync[@]}" >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # A port below the range the kernel hands out to outgoing connections:
  # there, a client's own end (the writers reconnecting while the server is
  # down after "crash", say) can take the port and keep the server from
  # binding it again.
  first_ephemeral=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  lowest=20000
  if [ "$first_ephemeral" -lt $(( lowest + 1000 )) ]; then lowest=1024; fi
  for attempt in $(seq 1 20); do
    port=$(( lowest + (RANDOM % (first_ephemeral - lowest)) ))
    options="-c listen_addresses=127.0.0.1 -p $port -k $dir ${settings[*]} -c max_connections=200"
    if "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start -o "$options" \
         >/dev/null 2>&1; then
      echo "$options" >"$dir/options"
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
crash)
  kill -9 "$(head -n 1 "$dir/data/postmaster.pid")"
  # The server's other processes end once they find the postmaster gone;
  # until then the shared memory they hold keeps a new one from starting.
  for attempt in $(seq 1 100); do
    if "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start -o "$(cat "$dir/options")" \
         >/dev/null 2>&1; then
      exit 0
    fi
    sleep 0.1
  done
  echo "the PostgreSQL test cluster did not start again after the crash; its log:" >&2
  tail -n 30 "$dir/server.log" >&2 || true
  port=$(sed -E 's/.* -p ([0-9]+) .*/\1/' "$dir/options")
  echo "what holds its port $port:" >&2
  ss -tanp "( sport = :$port )" >&2 || true
  exit 1
  ;;
stop)
  if [ -d "$dir/data" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|crash|stop DIR" >&2
  exit 64
  ;;
esac
