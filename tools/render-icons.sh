#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the hicolor PNG sizes of the application icon from its SVG (needs rsvg-convert,
# Debian package librsvg2-bin). The PNGs are kept in the repository, so a build needs neither.
set -eu
cd "$(dirname "$0")/../resources/desktop"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" traxis.svg -o "icons/traxis-$size.png"
done
