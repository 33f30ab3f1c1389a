#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzzers in a clang build of their own, seeds them with files the program writes
# and runs each for FUZZ_SECONDS (60 when unset). Fails when a fuzzer finds a fault; the input
# that shows it is kept in FUZZ_BUILD/artifacts.
#
#   tests/fuzz/run.sh PROGRAM FUZZ_BUILD
#
# PROGRAM is the traxis program of the normal build; FUZZ_BUILD the folder of the fuzz build.
set -eu
cd "$(dirname "$0")/../.."
program=$1
build=$2
seconds=${FUZZ_SECONDS:-60}

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAXIS_FUZZ=ON -DTRAXIS_SANITIZE=address,undefined \
      "-DTRAXIS_PARTS=driver;acquisition;scope;spectrum;files;remote"
cmake --build "$build" --target fuzzers

# Seeds: the files of a headless run with the settings start-up leaves, and of one with
# settings changed through a configuration file (longer sweep, a delay, an offset, a
# calibration gain, an inverted channel).
seeds=$build/seeds
rm -rf "$seeds"
readers="config logread csv npy wav sr scpi"
for reader in $readers; do
    mkdir -p "$seeds/$reader" "$build/corpus/$reader"
done
mkdir -p "$build/artifacts"
"$program" --headless --timeout 60 --sweeps 2 --log "$seeds/logread/plain000" \
           --save-config "$seeds/config/plain.cfg" --export "$seeds/csv/plain.csv" \
           --export "$seeds/npy/plain.npy" --export "$seeds/wav/plain.wav" --export "$seeds/sr/plain.sr"
awk 'NR == 2 { $0 = "1000" } NR == 4 { $0 = "0.25" } NR == 14 { $0 = "-1.25" }
     NR == 26 { $0 = "2" } NR == 30 { $0 = "1.5" } { print }' \
    "$seeds/config/plain.cfg" > "$build/changed.in"
"$program" --headless --timeout 60 --config "$build/changed.in" --log "$seeds/logread/changed000" \
           --save-config "$seeds/config/changed.cfg" --export "$seeds/csv/changed.csv"
# Data files of the tools the readers meet most: sox's integer WAV files and a session of
# sigrok's demo device, where they are installed.
if command -v sox >/dev/null 2>&1; then
    sox -n -r 8000 -b 16 "$seeds/wav/tone16.wav" synth 0.02 sine 1000
    sox -n -r 8000 -b 24 -c 2 "$seeds/wav/tone24.wav" synth 0.02 sine 1000
fi
if command -v sigrok-cli >/dev/null 2>&1; then
    sigrok-cli -d demo --samples 200 -o "$seeds/sr/demo.sr" || true
fi
# Sessions of a client: settings, queries of each kind, a setup block, errors.
printf '*IDN?;*RST\n:TIM:SCAL 1e-3;:CHAN1:SCAL 1;:TRIG:MODE RISE;SOUR CHAN2\n:SING\n*OPC?\n' \
    > "$seeds/scpi/settings"
printf ':MEAS:VRMS? CHAN1;VPP?;:MEAS:FREQ? CHAN2\n:WAV:FORM ASC;:WAV:DATA?;:WAV:PRE?\n:SPEC:DATA? CHAN1\n' \
    > "$seeds/scpi/queries"
{ printf ':SYST:SET #3%03d' "$(wc -c < "$seeds/config/plain.cfg")"; cat "$seeds/config/plain.cfg"; \
  printf '\n:SYST:ERR?\n:FOO\n:TRIG:MODE "X\n'; } > "$seeds/scpi/setup"

status=0
for reader in $readers; do
    echo "Fuzzing the $reader reader for $seconds s"
    "$build/bin/fuzz_$reader" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$reader-" "$build/corpus/$reader" "$seeds/$reader" ||
        { echo "fuzz_$reader found a fault; the input is in $build/artifacts" >&2; status=1; }
done
exit $status
