#!/usr/bin/env bash
# Builds the client and starts it.
#
# With a site configured (QVL_SITE_URL, or the setting SiteBaseURL in the member's settings), the
# client runs as it is, with the member's own settings.
#
# Otherwise it runs against the local site on 127.0.0.1. Each client started this way takes the
# first free client slot (1, 2, ...) with its own settings and data folders, so two clients on one
# machine log in as two members. The first client starts the local site, later ones reuse it, and
# the last one out stops it. Everything lives under ${XDG_DATA_HOME:-~/.local/share}/quorvel-local.
#
# For tests: QVL_RUN_CLIENT names the program to start instead of the client (the scripted driver
# build/app/client/tests/e2e/qvl_e2e_client; arguments pass through), QVL_LOCALSITE_ARGS adds
# arguments to the local site's command line (e.g. "--web-port 0 --friends-port 0 ..."); with
# QVL_RUN_CLIENT set nothing is installed or built (the caller built what it starts).
#
# The client's traces (debug output) stay off the terminal unless QVL_TRACE=1; warnings and errors
# show either way.
set -euo pipefail
cd "$(dirname "$0")/.."
# The client opens a window: without a desktop session it would stop only after the whole build.
# (A Qt platform that needs no display, such as offscreen for tests, is let through.)
case "${QT_QPA_PLATFORM:-}" in
offscreen* | minimal*) ;;
*)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the client needs a desktop session" >&2
        exit 1
    fi
    ;;
esac
if [ -z "${QVL_RUN_CLIENT:-}" ]; then
    # One build at a time in build/: a run.sh started while another one builds waits for it.
    mkdir -p build
    exec {build_fd}>build/run.lock
    if ! flock -n "$build_fd"; then
        echo "run.sh: another scripts/run.sh is building; waiting for it"
        flock "$build_fd"
    fi
    bash scripts/install-deps.sh
    # Only the client, the local site and what they are made from; the tests build with scripts/test.sh.
    QVL_BUILD_TARGETS="quorvel qvl_localsite" bash scripts/build.sh
    exec {build_fd}>&-
fi
client=${QVL_RUN_CLIENT:-$PWD/build/app/quorvel}
site_bin=${QVL_LOCALSITE_BIN:-$PWD/build/localsite/qvl_localsite}

# The client's debug output is off unless QVL_TRACE=1; rules of the user's own come after and win.
client_env=()
if [ "${QVL_TRACE:-}" != 1 ]; then
    client_env=("QT_LOGGING_RULES=*.debug=false${QT_LOGGING_RULES:+;$QT_LOGGING_RULES}")
fi

config_home=${XDG_CONFIG_HOME:-$HOME/.config}
store="$config_home/QuorvelGames, LP/Quorvel Games.conf"
if [ -n "${QVL_SITE_URL:-}" ] || { [ -f "$store" ] && grep -q '^SiteBaseURL=' "$store"; }; then
    exec env "${client_env[@]}" "$client" "$@"
fi

base=${XDG_DATA_HOME:-$HOME/.local/share}/quorvel-local
mkdir -p "$base"
chmod 700 "$base"

# A free client slot, held for as long as this client runs.
slot=
for n in 1 2 3 4 5 6 7 8 9; do
    exec {slot_fd}>"$base/client$n.lock"
    if flock -n "$slot_fd"; then
        slot=$n
        break
    fi
    exec {slot_fd}>&-
done
if [ -z "$slot" ]; then
    echo "run.sh: nine clients are running already" >&2
    exit 1
fi

# The pid file may outlive its site (a crash) and the number go to another process: the site is
# the process of that number whose command line names this data folder.
site_alive() {
    local pid
    pid=$(cat "$base/site.pid" 2>/dev/null) || return 1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
        tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "$base/site"
}

# Starting and stopping the site happen one launcher at a time; every running client holds a
# shared lock on clients.lock, so the one that can take it alone is the last one out.
exec {start_fd}>"$base/start.lock"
exec {clients_fd}>"$base/clients.lock"

# The launcher's end: the last one out stops the site. A signal (Ctrl-C, a closed terminal) ends
# the launcher the same way, once its client has ended.
launcher_end() {
    trap '' INT TERM HUP
    set +e
    flock "$start_fd"
    flock -u "$clients_fd"
    if flock -n -x "$clients_fd" && site_alive; then
        kill "$(cat "$base/site.pid")" 2>/dev/null
        rm -f "$base/site.pid"
        echo "Local site stopped."
    fi
    flock -u "$start_fd"
    exit "$1"
}
trap 'launcher_end 129' HUP
trap 'launcher_end 130' INT
trap 'launcher_end 143' TERM

flock "$start_fd"
if ! site_alive; then
    : >"$base/site.log"
    # In a session of its own, the site outlives the terminal and its signals: it is shared with
    # clients started elsewhere.
    # shellcheck disable=SC2086 # the extra arguments are words on purpose
    setsid "$site_bin" --data "$base/site" ${QVL_LOCALSITE_ARGS:-} {start_fd}>&- {clients_fd}>&- {slot_fd}>&- >>"$base/site.log" 2>&1 &
    site_pid=$!
    echo "$site_pid" >"$base/site.pid"
    # The site prints its address once every server listens; the wait ends early when the site
    # ends (tail follows the site's process and stops with it).
    if ! timeout 30 grep -q -m1 'QVL_SITE_URL=' <(tail -n +1 -f --pid="$site_pid" "$base/site.log"); then
        kill "$site_pid" 2>/dev/null || true
        rm -f "$base/site.pid"
        echo "run.sh: the local site did not start; see $base/site.log" >&2
        cat "$base/site.log" >&2
        exit 1
    fi
    echo "Local site started (log: $base/site.log)."
    # A default port taken (another program, another user's site) moved a server.
    grep -F 'is taken; took' "$base/site.log" >&2 || true
fi
flock -s "$clients_fd"
flock -u "$start_fd"

site_url=$(grep -m1 -o 'QVL_SITE_URL=.*' "$base/site.log" | cut -d= -f2-)
friends_port=$(grep -m1 -o '^friends 127.0.0.1:[0-9]*' "$base/site.log" | cut -d: -f2)
echo "Client $slot against the local site at $site_url"
mkdir -p "$base/client$slot/config" "$base/client$slot/data"
set +e
# The client runs in the background so that the launcher's traps run while it lives: a closed
# terminal hangs up only its own command (a desktop launcher starts run.sh with no shell between),
# and the launcher passes the hang-up on. Ctrl-C from the terminal reaches the client itself (an
# asynchronous command would ignore it), and so does the terminal's input.
client_pid=
signal_status=
trap 'signal_status=129; [ -z "$client_pid" ] || kill -HUP "$client_pid" 2>/dev/null' HUP
trap 'signal_status=130' INT
trap 'signal_status=143' TERM
(
    trap - INT QUIT
    exec env XDG_CONFIG_HOME="$base/client$slot/config" XDG_DATA_HOME="$base/client$slot/data" \
        QVL_SITE_URL="$site_url" QVL_FRIENDS_PORT="${friends_port:-1999}" "${client_env[@]}" "$client" "$@" \
        {start_fd}>&- {clients_fd}>&- {slot_fd}>&-
) <&0 &
client_pid=$!
[ "$signal_status" != 129 ] || kill -HUP "$client_pid" 2>/dev/null
# A signal ends the wait, not the client: the launcher ends once the client has.
while :; do
    wait "$client_pid"
    status=$?
    kill -0 "$client_pid" 2>/dev/null || break
done
launcher_end "${signal_status:-$status}"
