#!/usr/bin/env bash
# Runs a Windows test program under Wine in a virtual X server of its own (wine_session.sh).
#   run_in_session.sh WORK_DIR PROGRAM [ARGS...]
set -euo pipefail
work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)
# shellcheck source=wine_session.sh
. "$here/wine_session.sh"
wine_session_start "$work" || exit 1
wine "$@"
