#!/bin/sh
# Installs the Debian packages the build, the tests and the benchmarks need, and only
# those that are missing. Does nothing when everything is there.
set -u
packages="build-essential cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev fonts-dejavu-core $*"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    run=""
elif command -v sudo >/dev/null 2>&1; then
    run="sudo"
else
    echo "error: these Debian packages are missing and neither root nor sudo is available:$missing" >&2
    exit 1
fi
if ! { $run env DEBIAN_FRONTEND=noninteractive apt-get update &&
       $run env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing; }; then
    echo "error: could not install these Debian packages:$missing" >&2
    exit 1
fi
