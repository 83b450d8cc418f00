#!/usr/bin/env bash
# Installs what building and testing Korvane needs on a Debian machine.
# As root it runs apt-get itself; otherwise it says what to install.
#   setup.sh        everything the tests need (DOSBox, QEMU, image tools, ...)
#   setup.sh demo   only what building and running korvane on Linux needs
set -euo pipefail

# libncurses-dev: the terminfo library korvane reads terminal descriptions
# with; ncurses-term: the descriptions of st, mlterm, rxvt-unicode and others
# beyond ncurses-base's few.
packages=(cmake g++ make binutils python3 libgtest-dev libncurses-dev ncurses-term)
if [ "${1:-}" != demo ]; then
  packages+=(dosbox tmux imagemagick netpbm qemu-system-x86 mtools)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq "${missing[@]}" </dev/null
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
