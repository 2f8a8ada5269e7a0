#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
if [ -x build/app/quellmark ]; then
  exec build/app/quellmark
fi
echo "Built. The desktop window is not part of this build yet."
