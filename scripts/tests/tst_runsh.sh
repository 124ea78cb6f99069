#!/usr/bin/env bash
# scripts/run.sh without building anything. Where it must stop: with no display it starts nothing,
# a local site that ends at once (one that cannot start) ends the wait and leaves no site.pid, and
# a site.pid whose number went to another process is not taken for the site. A run.sh started
# while another one builds waits for it. With stand-in clients against the real local site (the
# program named by the first argument): the site outlives the launcher that started it when a
# signal ends that launcher (Ctrl-C, a closed terminal), the last one out stops it, a hang-up of
# the launcher alone reaches its client, a taken default port is named on the terminal, and the
# client's traces are off unless QVL_TRACE=1.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
site_bin=${1:?usage: tst_runsh.sh LOCAL_SITE_PROGRAM}
tmp=$(mktemp -d)
groups=()
others=()
cleanup() {
    local g p
    for g in "${groups[@]}"; do
        kill -KILL -- "-$g" 2>/dev/null
    done
    for p in "${others[@]}" $(cat "$tmp"/*/quorvel-local/site.pid 2>/dev/null); do
        kill "$p" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
unset QVL_SITE_URL QVL_LOCALSITE_ARGS QVL_TRACE QT_LOGGING_RULES
base=$tmp/data/quorvel-local
# A client that notes that it ran, and a site that ends at once.
printf '#!/bin/sh\necho ran >"%s"\n' "$tmp/client-ran" >"$tmp/client"
printf '#!/bin/sh\necho "qvl_localsite: cannot start" >&2\nexit 1\n' >"$tmp/site"
chmod +x "$tmp/client" "$tmp/site"
export QVL_RUN_CLIENT=$tmp/client QVL_LOCALSITE_BIN=$tmp/site

# No display: refused before the site or the client starts.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$root/scripts/run.sh" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "no display: run.sh went on"
grep -q "desktop session" <<<"$out" || fail "no display: $out"
[ ! -e "$base/site.log" ] || fail "no display: the site was started"
[ ! -e "$tmp/client-ran" ] || fail "no display: the client was started"
echo "PASS: no display"

export QT_QPA_PLATFORM=offscreen

# The site ends: run.sh stops waiting at once (its own limit is 30 s; 25 s here is only a guard)
# and removes the dead site's pid.
out=$(timeout 25 bash "$root/scripts/run.sh" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "site ends: status $status (124: still waiting): $out"
grep -q "the local site did not start" <<<"$out" || fail "site ends: $out"
grep -q "cannot start" <<<"$out" || fail "site ends: the site's log is not shown: $out"
[ ! -e "$base/site.pid" ] || fail "site ends: site.pid left with $(cat "$base/site.pid")"
[ ! -e "$tmp/client-ran" ] || fail "site ends: the client was started"
echo "PASS: site ends"

# A site.pid left by a site that crashed, its number now another process's (this shell's): run.sh
# starts a site of its own (which ends here) instead of sending the client to a site that is gone.
mkdir -p "$base"
echo $$ >"$base/site.pid"
out=$(timeout 25 bash "$root/scripts/run.sh" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "stale pid: status $status: $out"
grep -q "the local site did not start" <<<"$out" || fail "stale pid: no site was started: $out"
[ ! -e "$tmp/client-ran" ] || fail "stale pid: the client was started"
echo "PASS: stale pid"

# Waits (at most 60 s) until file $1 has a line matching $2, while process $3 runs. The file must
# be there before the process starts.
wait_line() {
    timeout 60 grep -q -m1 -e "$2" <(tail -n +1 -f --pid="$3" "$1" 2>/dev/null)
}

# A build due while another run.sh builds in the same build/: this one waits for the build lock
# (held here) and goes on once it is free. The copy of run.sh has nothing beside it to install or
# build, so going on ends it.
clone=$tmp/clone
mkdir -p "$clone/scripts" "$clone/build"
cp "$root/scripts/run.sh" "$clone/scripts/"
exec {lock}>"$clone/build/run.lock"
flock "$lock"
: >"$tmp/lock.out"
env -u QVL_RUN_CLIENT bash "$clone/scripts/run.sh" >"$tmp/lock.out" 2>&1 {lock}>&- &
waiter=$!
wait_line "$tmp/lock.out" "waiting for it" "$waiter" || fail "build lock: run.sh did not wait: $(cat "$tmp/lock.out")"
kill -0 "$waiter" 2>/dev/null || fail "build lock: run.sh went on: $(cat "$tmp/lock.out")"
exec {lock}>&-
wait "$waiter" && fail "build lock: status 0: $(cat "$tmp/lock.out")"
echo "PASS: build lock"

# From here on the real site, on free ports.
export QVL_LOCALSITE_BIN=$site_bin
site_args=(--web-port 0 --friends-port 0 --bots-port 0 --social-port 0 --rated-port 0 --no-gnubg)
export QVL_LOCALSITE_ARGS="${site_args[*]}"
# The port of server $1 in the port lines of file $2 ("web 127.0.0.1:<port>", "room ... 127.0.0.1:<port> ...").
port_of() {
    sed -n "s/^$1 .*127\.0\.0\.1:\([0-9]*\).*/\1/p" "$2" | head -n 1
}
# True when the web server at port $1 answers a request.
answers() {
    local c reply=
    { exec {c}<>"/dev/tcp/127.0.0.1/$1"; } 2>/dev/null || return 1
    printf 'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&"$c"
    IFS= read -r -t 30 reply <&"$c"
    exec {c}>&-
    [[ $reply == HTTP/1.* ]]
}
# Starts run.sh in a process group of its own, as a terminal starts a command; its output goes to $1.
launch() {
    : >"$1"
    set -m
    bash "$root/scripts/run.sh" >"$1" 2>&1 </dev/null &
    launched=$!
    set +m
    groups+=("$launched")
}

# Signals from the terminal, to the process group of a launcher and its client. The first
# launcher's end leaves the site to the second client; the second one, the last one out, stops it.
printf '#!/bin/sh\necho "client up $$"\nexec sleep 600\n' >"$tmp/staying-client"
chmod +x "$tmp/staying-client"
for sig in INT HUP; do
    export XDG_DATA_HOME=$tmp/$sig QVL_RUN_CLIENT=$tmp/staying-client
    base=$XDG_DATA_HOME/quorvel-local
    launch "$tmp/$sig-1.out"
    first=$launched
    wait_line "$tmp/$sig-1.out" "^client up" "$first" || fail "SIG$sig: first client: $(cat "$tmp/$sig-1.out")"
    launch "$tmp/$sig-2.out"
    second=$launched
    wait_line "$tmp/$sig-2.out" "^client up" "$second" || fail "SIG$sig: second client: $(cat "$tmp/$sig-2.out")"
    second_client=$(sed -n 's/^client up //p' "$tmp/$sig-2.out")
    site=$(cat "$base/site.pid")
    web=$(port_of web "$base/site.log")
    room=$(port_of room "$base/site.log")
    # A connection that never logs in: the site closes it once its login time is up (seconds). A
    # site that took the signal would have stopped long before (it checks every 100 ms).
    exec {idle}<>"/dev/tcp/127.0.0.1/$room" || fail "SIG$sig: no room at port $room"
    kill -s "$sig" -- "-$first"
    wait "$first"
    wait_line "$base/site.log" "no login within" "$site" || fail "SIG$sig: the site ended with the first launcher"
    exec {idle}>&-
    answers "$web" || fail "SIG$sig: the site's web port does not answer"
    kill -0 "$second_client" 2>/dev/null || fail "SIG$sig: the second client ended"
    [ -e "$base/site.pid" ] || fail "SIG$sig: the first launcher removed site.pid"
    ! grep -q "Local site stopped" "$tmp/$sig-1.out" || fail "SIG$sig: the first launcher stopped the site"

    kill -s "$sig" -- "-$second"
    wait "$second"
    grep -q "Local site stopped" "$tmp/$sig-2.out" || fail "SIG$sig: the last one out: $(cat "$tmp/$sig-2.out")"
    [ ! -e "$base/site.pid" ] || fail "SIG$sig: site.pid left behind"
    timeout 60 tail --pid="$site" -f /dev/null || fail "SIG$sig: the site still runs"
    ! answers "$web" || fail "SIG$sig: the web port still answers"
    echo "PASS: SIG$sig to the first launcher, then to the last one"
done

# run.sh as a terminal's own command (a desktop launcher starts it with no shell between): closing
# the terminal hangs up the launcher alone, which passes the hang-up on to its client and then, the
# last one out, stops the site.
export XDG_DATA_HOME=$tmp/hangup QVL_RUN_CLIENT=$tmp/staying-client
base=$XDG_DATA_HOME/quorvel-local
launch "$tmp/hangup.out"
launcher=$launched
wait_line "$tmp/hangup.out" "^client up" "$launcher" || fail "hang-up: no client: $(cat "$tmp/hangup.out")"
client=$(sed -n 's/^client up //p' "$tmp/hangup.out")
site=$(cat "$base/site.pid")
kill -HUP "$launcher"
timeout 60 tail --pid="$client" -f /dev/null || fail "hang-up: the client still runs"
wait "$launcher"
status=$?
[ "$status" -eq 129 ] || fail "hang-up: status $status: $(cat "$tmp/hangup.out")"
grep -q "Local site stopped" "$tmp/hangup.out" || fail "hang-up: the site was not stopped: $(cat "$tmp/hangup.out")"
timeout 60 tail --pid="$site" -f /dev/null || fail "hang-up: the site still runs"
echo "PASS: hang-up to the launcher alone"

# The default web port taken (here by another program): the terminal says which port the site took.
export XDG_DATA_HOME=$tmp/taken QVL_RUN_CLIENT=$tmp/client
coproc holder {
    python3 -c 'import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
sys.stdin.read()'
}
others+=("$holder_PID")
read -r -t 60 held <&"${holder[0]}" || fail "port taken: no port held"
out=$(QVL_LOCALSITE_ARGS="${QVL_LOCALSITE_ARGS/--web-port 0/--web-port $held}" timeout 60 bash "$root/scripts/run.sh" 2>&1)
grep -q "port $held for .* is taken; took [0-9]* instead" <<<"$out" || fail "port taken: $out"
echo "PASS: port taken"

# The client's traces (debug output): off unless QVL_TRACE=1, rules of the user's own applied after
# that; with a configured site as with the local one.
# shellcheck disable=SC2016 # expanded by the stand-in client
printf '#!/bin/sh\necho "rules=${QT_LOGGING_RULES-unset}"\n' >"$tmp/rules-client"
chmod +x "$tmp/rules-client"
export QVL_RUN_CLIENT=$tmp/rules-client
while IFS='|' read -r name site trace own expected; do
    export XDG_DATA_HOME=$tmp/rules-$name
    vars=()
    [ "$site" = local ] || vars+=("QVL_SITE_URL=$site")
    [ -z "$trace" ] || vars+=("QVL_TRACE=$trace")
    [ -z "$own" ] || vars+=("QT_LOGGING_RULES=$own")
    out=$(env "${vars[@]}" timeout 60 bash "$root/scripts/run.sh" 2>&1)
    grep -qxF "rules=$expected" <<<"$out" || fail "traces, $name: expected rules=$expected: $out"
    echo "PASS: traces, $name"
done <<'ROWS'
default|local|||*.debug=false
on|local|1||unset
configured site|http://127.0.0.1:9/|||*.debug=false
configured site on|http://127.0.0.1:9/|1||unset
own rules|http://127.0.0.1:9/||qvl.*.debug=true|*.debug=false;qvl.*.debug=true
own rules on|http://127.0.0.1:9/|1|qvl.*.debug=true|qvl.*.debug=true
ROWS
