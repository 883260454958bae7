#!/usr/bin/env bash
# Builds Velko as Release in build-bench and runs the benchmarks of the real
# program (velko in a pseudo-terminal): the export against crashmail and the
# area base. Arguments go to both: --rounds N, or --smoke for one short round.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v crashmail >/dev/null || echo "crashmail fehlt (tools/deps.sh installiert ihn): Export ohne Vergleich"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target velko export_pty_bench areacache_pty_bench
git log -1 --format='commit %h %s' 2>/dev/null || true
build-bench/export_pty_bench "$@"
build-bench/areacache_pty_bench "$@"
