#!/usr/bin/env bash
# scripts/run.sh where it must stop, without building anything: with no display it starts nothing,
# a local site that ends at once (one that cannot start) ends the wait and leaves no site.pid, and
# a site.pid whose number went to another process is not taken for the site.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
unset QVL_SITE_URL QVL_LOCALSITE_ARGS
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

# The site ends: run.sh stops waiting at once (its own limit is 30 s; 25 s here is only a guard)
# and removes the dead site's pid.
out=$(QT_QPA_PLATFORM=offscreen timeout 25 bash "$root/scripts/run.sh" 2>&1)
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
out=$(QT_QPA_PLATFORM=offscreen timeout 25 bash "$root/scripts/run.sh" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "stale pid: status $status: $out"
grep -q "the local site did not start" <<<"$out" || fail "stale pid: no site was started: $out"
[ ! -e "$tmp/client-ran" ] || fail "stale pid: the client was started"
echo "PASS: stale pid"
