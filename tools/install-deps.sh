#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages a task needs, and only those that are missing. Does nothing
# when everything is there.
#
#   tools/install-deps.sh [GROUP|PACKAGE ...]
#
# Groups: run (build and run the program), test, bench, fuzz, package (make deb, validating
# the desktop files); without arguments every group (what CI uses). Other words are taken as
# further package names.
set -u

group_run="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libasound2-dev libsigrok-dev libsndfile1-dev libzip-dev fonts-dejavu-core"
group_test="$group_run libgtest-dev libgmock-dev poppler-utils desktop-file-utils appstream locales python3 man-db clang lintian dpkg-dev xvfb xauth sigrok-cli sox python3-numpy python3-scipy python3-pandas python3-pyvisa python3-pyvisa-py"
group_bench="$group_run libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev xvfb xauth python3"
group_fuzz="$group_run clang libclang-rt-dev"
group_package="$group_run dpkg-dev desktop-file-utils appstream lintian"

[ $# -eq 0 ] && set -- run test bench fuzz package
packages=""
for word in "$@"; do
    case "$word" in
        run) packages="$packages $group_run" ;;
        test) packages="$packages $group_test" ;;
        bench) packages="$packages $group_bench" ;;
        fuzz) packages="$packages $group_fuzz" ;;
        package) packages="$packages $group_package" ;;
        *) packages="$packages $word" ;;
    esac
done

missing=""
for p in $packages; do
    case " $missing " in *" $p "*) continue ;; esac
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
