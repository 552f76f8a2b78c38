#!/usr/bin/env bash
# Builds the two programs (installing the compiler and build tools first where they are missing)
# and runs one of them: kelvarn, or the program named as the first argument.
set -euo pipefail
cd "$(dirname "$0")"

program=${1:-kelvarn}
case "$program" in
  kelvarn|pindrel) ;;
  *) echo "usage: $0 [kelvarn|pindrel]" >&2; exit 2 ;;
esac

cmake/install-packages.sh g++ cmake ninja-build

cmake --preset programs >&2
cmake --build --preset programs >&2
exec "build/programs/$program/$program"
