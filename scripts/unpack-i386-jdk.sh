#!/usr/bin/env bash
# Unpacks Debian's i386 JDK (openjdk-17-jdk-headless:i386 and its JRE) into DIR for the
# 32-bit build, without installing it: the packages are Multi-Arch: same, so installing them
# would also move the system's amd64 JDK, which the other builds use, to their version.
# Takes the amd64 JDK's version when the archive still has it for i386, else the newest; an
# unpacked copy needs no pairing. Prints the JDK's home. Needs the i386 architecture in apt.
#
#   bash scripts/unpack-i386-jdk.sh DIR
set -euo pipefail
dir=${1:?usage: unpack-i386-jdk.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
home=$dir/usr/lib/jvm/java-17-openjdk-i386

system=$(dpkg-query -W -f='${Version}' openjdk-17-jdk-headless:amd64 2>/dev/null || true)
if [ -n "$system" ] && apt-cache madison openjdk-17-jdk-headless:i386 | awk '{print $3}' | grep -qxF -- "$system"; then
  version=$system
else
  version=$(apt-cache policy openjdk-17-jdk-headless:i386 | sed -n 's/^ *Candidate: //p')
fi
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  echo "unpack-i386-jdk: apt knows no openjdk-17-jdk-headless:i386 (dpkg --add-architecture i386; apt-get update)" >&2
  exit 1
fi
if [ -x "$home/bin/java" ] && [ "$(cat "$dir/version" 2>/dev/null)" = "$version" ]; then
  echo "$home"
  exit 0
fi

find "$dir" -mindepth 1 -delete
mkdir "$dir/debs"
(cd "$dir/debs" && apt-get download -qq \
  "openjdk-17-jre-headless:i386=$version" "openjdk-17-jdk-headless:i386=$version") >&2
for deb in "$dir"/debs/*.deb; do
  dpkg-deb -x "$deb" "$dir"
done
rm -rf "$dir/debs"
# The JDK links its configuration (jvm.cfg among it) into /etc/java-17-openjdk: to the
# unpacked copy instead, as /etc holds only the amd64 JDK's.
(cd "$dir" && find . -type l -lname '/*' -print | while IFS= read -r link; do
  target=$(readlink "$link")
  if [ -e ".$target" ]; then
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" ".$target")" "$link"
  fi
done)
"$home/bin/java" -version >&2
echo "$version" >"$dir/version"
echo "$home"
