#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tarvex.
set -euo pipefail
packages=(build-essential cmake g++ g++-multilib googletest libgtest-dev libgmock-dev
  libbenchmark-dev nlohmann-json3-dev openjdk-17-jdk-headless junit5 libpicocli-java)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
