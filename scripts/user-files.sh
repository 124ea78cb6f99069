#!/usr/bin/env bash
# Prints one line per file or folder of the client, the local site and the test programs under
# the home of whoever runs this (settings, passwords, data, caches): path, type, size, mode and
# modification time. scripts/test.sh compares the listing before and after a run.
set -euo pipefail
config=${XDG_CONFIG_HOME:-$HOME/.config}
data=${XDG_DATA_HOME:-$HOME/.local/share}
cache=${XDG_CACHE_HOME:-$HOME/.cache}
shopt -s nullglob
for base in "$config" "$data" "$cache"; do
    for dir in "$base"/*[Qq]uorvel* "$base"/qvl_* "$base"/tst_* "$base"/fuzz_*; do
        find "$dir" -printf '%p\t%y\t%s\t%m\t%T@\n'
    done
done | LC_ALL=C sort
