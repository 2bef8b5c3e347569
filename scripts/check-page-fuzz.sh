#!/usr/bin/env bash
# The page's readers of outside text (ETS archives, project JSON, the file importers) under fast-check, each for
# a bounded time. A finding prints its input and fails the run.
# Usage: scripts/check-page-fuzz.sh [seconds per reader, default 5] [reader...]
set -euo pipefail
cd "$(dirname "$0")/.."
exec node tests/fuzz/page/parsers.fuzz.js "${1:-5}" "${@:2}"
