#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet, with sudo when not
# run as root. Installs nothing, and needs no network, when every one is there. apt's own output
# goes to standard error, so that a caller's standard output stays its own.
set -euo pipefail

missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
# A package of another architecture (wine32:i386) needs that architecture known to dpkg before
# the update; adding one that is known already is skipped.
for package in "${missing[@]}"; do
  case $package in
    *:*)
      arch=${package##*:}
      if [ "$arch" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "Adding the architecture $arch" >&2
        $sudo dpkg --add-architecture "$arch"
      fi
      ;;
  esac
done
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -q >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
  "${missing[@]}" >&2
