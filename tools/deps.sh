#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if missing.
set -euo pipefail

pkgs=(cmake ninja-build g++ clang libclang-rt-dev binutils googletest libgtest-dev libgmock-dev libbenchmark-dev
      nlohmann-json3-dev libpcap-dev tshark qemu-user g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf
      abigail-tools file pkgconf)
missing=()
# The API reference (doxygen) and the check of the Debian packages (lintian).
pkgs+=(doxygen lintian)
# Line editing of the simulator's shell (BSD-licensed libedit) and the test of it in a terminal.
pkgs+=(libedit-dev tmux)
# Real programs on both sides of the simulated card's TAP devices (network namespaces, DHCP, ping).
pkgs+=(iproute2 dnsmasq-base isc-dhcp-client iputils-ping)
# Graphviz: the checks that the architecture and subscriber diagrams are current.
pkgs+=(graphviz)
# clang-format 14: the check that the changed lines are formatted (tools/check-format.sh).
pkgs+=(clang-format-14)
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
