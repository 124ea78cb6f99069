#!/usr/bin/env bash
# Builds the client and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -x build/app/quorvel ]; then
    exec build/app/quorvel "$@"
fi
echo "The client executable is not built yet; the libraries and tests are in build/."
