#!/bin/bash
# bench_service: zebdocs-service under wrk, beside nginx serving the same 145-byte file in the
# same run. Prints requests/s of the authenticated small-file download at 64 connections for
# both, the sign-in + list + download mix at 1, 16, 64 and 256 connections (requests/s, p50,
# p99, errors), the p99 of 16 normal clients while 256 slow ones send a byte a second, and last
# "ratio <service / nginx>" for the download, and the p99 of 16 normal clients while 1,020 slow
# ones from one address send a body a byte a second. The slow clients come from 127.0.0.2, the
# normal ones from 127.0.0.1. Servers run on cores SERVER_CORES (default 2-5),
# wrk on CLIENT_CORES (default 6-9); DURATION seconds per run (default 8).
set -euo pipefail
service=@ZEB_OUTPUT_DIR@/zebdocs-service
here=@CMAKE_CURRENT_SOURCE_DIR@
server_cores=${SERVER_CORES:-2-5}
client_cores=${CLIENT_CORES:-6-9}
duration=${DURATION:-8}
for tool in wrk nginx curl; do
  command -v $tool >/dev/null || { echo "bench_service: $tool is missing (apt-get install wrk nginx curl)" >&2; exit 2; }
done
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The service, seeded, without the rate limits per identity and per peer (the mix signs one
# identity in thousands of times, all from one address). start_service ARGS...
start_service() {
  : > "$work/service.log"
  taskset -c "$server_cores" "$service" --listen 127.0.0.1:${port:-0} --data "$work/data" --seed --sign-in-limit 0 \
    --peer-code-rate 0 --peer-codes 0 --peer-sign-in-limit 0 "$@" > "$work/service.log" 2>"$work/service.err" &
  svcpid=$!
  pids+=($svcpid)
  for _ in $(seq 100); do grep -q '^listening on' "$work/service.log" 2>/dev/null && break; sleep 0.1; done
  port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/service.log" | head -1)
  [ -n "$port" ] || { echo "bench_service: the service did not start" >&2; cat "$work/service.err" >&2; exit 1; }
}
# The mix at 256 connections comes from one address: this run lets one peer hold that many.
start_service --peer-connections 300
origin=http://127.0.0.1:$port
ssid=$(curl -s -X POST -H 'Content-Type: application/json' -d '{"type":2,"identity":"wx-li"}' \
  $origin/api/v1/web/identity-login | sed 's/.*"ssid":"\([^"]*\)".*/\1/')
session=$(curl -s -X POST -H 'Content-Type: application/json' -d "{\"ssid\":\"$ssid\"}" \
  $origin/api/v1/session/ssid | sed 's/.*"sessionId":"\([^"]*\)".*/\1/')
group=2

# The same 145 bytes in both servers: uploaded to the service, a file in nginx's root.
head -c 145 /dev/urandom > "$work/small.bin"
upload=$(curl -s -X POST -H "X-Zeb-Session: $session" -H 'Content-Type: application/json' \
  -d "{\"groupid\":\"$group\",\"parentid\":\"0\",\"fname\":\"bench.bin\",\"fsize\":145}" $origin/api/v1/uploads |
  sed 's/.*"uploadId":"\([^"]*\)".*/\1/')
file=$(curl -s -X PUT -H "X-Zeb-Session: $session" -H 'Content-Type: application/octet-stream' \
  --data-binary @"$work/small.bin" "$origin/api/v1/uploads/$upload?offset=0" |
  sed 's/.*"item":{[^}]*"id":"\([0-9]*\)".*/\1/')
[ -n "$file" ] || { echo "bench_service: the upload failed" >&2; exit 1; }
cmp <(curl -s -H "X-Zeb-Session: $session" $origin/api/v1/files/$file/content) "$work/small.bin"

# nginx with as many workers as the service has threads (one per server core).
workers=$(taskset -c "$server_cores" nproc)
mkdir -p "$work/www" "$work/nginx"
cp "$work/small.bin" "$work/www/small.bin"
nport=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes $workers;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$nport; root $work/www; }
}
CONF
taskset -c "$server_cores" nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' &
pids+=($!)
for _ in $(seq 50); do curl -sf http://127.0.0.1:$nport/small.bin >/dev/null && break; sleep 0.1; done

rate() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p'; }
run_wrk() { taskset -c "$client_cores" wrk -t4 -d${duration}s --latency "$@"; }

svc=$(run_wrk -c64 -H "X-Zeb-Session: $session" $origin/api/v1/files/$file/content | tee "$work/svc.txt" | rate)
ngx=$(run_wrk -c64 http://127.0.0.1:$nport/small.bin | tee "$work/ngx.txt" | rate)
printf 'download of 145 bytes at 64 connections: service %s requests/s, nginx %s requests/s\n' "$svc" "$ngx"
grep -q 'Non-2xx' "$work/svc.txt" && { echo "bench_service: the download route answered errors" >&2; grep 'Non-2xx' "$work/svc.txt" >&2; }

export BENCH_SESSION=$session BENCH_FILE=$file BENCH_GROUP=$group
for c in 1 16 64 256; do
  t=$(( c < 4 ? c : 4 ))
  line=$(taskset -c "$client_cores" wrk -t$t -c$c -d${duration}s -s "$here/mix.lua" $origin/ | sed -n 's/^MIX //p')
  read -r total rps p50 p99 errors <<<"$line"
  printf 'mix at %3d connections: %8.0f requests/s  p50 %7.2f ms  p99 %7.2f ms  errors %d\n' $c $rps $p50 $p99 $errors
done

# The slow runs against the service with its default connection limit per peer.
kill "$svcpid"; wait "$svcpid" 2>/dev/null || true
start_service

# N slow connections from 127.0.0.2 (MODE head: a request head a byte a second; body: a body a
# byte a second) while 16 normal clients from 127.0.0.1 run the mix.
slow_run() {
  local n=$1 mode=$2
  taskset -c "$client_cores" /usr/bin/python3 "$here/slow.py" $port $n $((duration + 4)) 127.0.0.2 $mode \
    > "$work/slow.txt" &
  local slowpid=$!
  sleep 2
  line=$(taskset -c "$client_cores" wrk -t4 -c16 -d${duration}s -s "$here/mix.lua" $origin/ | sed -n 's/^MIX //p')
  wait $slowpid || true
  read -r total rps p50 p99 errors <<<"$line"
  printf 'with %4d %s-slow connections, 16 clients: %8.0f requests/s  p50 %7.2f ms  p99 %7.2f ms  errors %d (p99 target < 100 ms; %s)\n' \
    $n $mode $rps $p50 $p99 $errors "$(sed -n 's/^SLOW //p' "$work/slow.txt") slow ones cut or refused"
}
slow_run 256 head
slow_run 1020 body
printf 'ratio %.2f\n' "$(echo "$svc $ngx" | awk '{ printf "%.4f", ($2 > 0 ? $1 / $2 : 0) }')"
