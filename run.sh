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

packages=(g++ cmake ninja-build)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >&2
fi

cmake --preset programs >&2
cmake --build --preset programs >&2
exec "build/programs/$program/$program"
