#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes distortion_reference.csv: the distortion and noise figures of synthetic signals,
# computed with numpy from the same samples the C++ test makes (sines plus the same
# linear-congruential noise), by the definitions in the manual. Run from this folder:
#   /usr/bin/python3 distortion_reference.py > distortion_reference.csv
import numpy as np

CASES = [
    # name, sample rate, exponent, window, f0, a1, a2, a3, noise amplitude, seed
    ("bh_offbin", 48000.0, 13, 5, 1000.37, 1.0, 0.01, 0.003, 0.001, 1),
    ("bh_low_noise", 48000.0, 12, 5, 3107.9, 0.5, 0.0005, 0.002, 0.0001, 7),
    ("blackman", 50000.0, 13, 4, 2512.2, 2.0, 0.02, 0.0, 0.05, 3),
    ("hann_onbin", 48000.0, 12, 2, 48000.0 * 85 / 4096, 1.0, 0.05, 0.02, 0.01, 5),
    ("none_onbin", 10000.0, 10, 0, 10000.0 * 37 / 1024, 1.0, 0.1, 0.05, 0.02, 9),
]
HALF_LOBE = [1, 2, 2, 2, 3, 4]


def lcg_noise(n, seed):
    out = np.empty(n)
    x = seed & 0xFFFFFFFF
    for i in range(n):
        x = (1664525 * x + 1013904223) & 0xFFFFFFFF
        out[i] = x / 4294967296.0 - 0.5
    return out


def signal(fs, n, f0, a1, a2, a3, noise, seed):
    t = np.arange(n) / fs
    x = (a1 * np.sin(2 * np.pi * f0 * t) + a2 * np.sin(2 * np.pi * 2 * f0 * t)
         + a3 * np.sin(2 * np.pi * 3 * f0 * t) + noise * lcg_noise(n, seed))
    return x.astype(np.float32)


def window(kind, n):
    i = np.arange(n)
    a = 2 * np.pi / (n - 1)
    b = 2 * np.pi / n
    f = np.float32
    if kind == 0:
        return np.ones(n)
    if kind == 1:
        return f(0.54) - f(0.46) * np.cos(i * a)
    if kind == 2:
        return f(0.5) - f(0.5) * np.cos(i * a)
    if kind == 4:
        return f(0.42) - f(0.5) * np.cos(i * a) + f(0.08) * np.cos(2 * i * a)
    if kind == 5:
        return (f(0.35875) - f(0.48829) * np.cos(i * b) + f(0.14128) * np.cos(2 * i * b)
                - f(0.01168) * np.cos(3 * i * b))
    raise ValueError(kind)


def figures(x, fs, kind):
    n = len(x)
    w = window(kind, n).astype(np.float32).astype(np.float64)
    xw = x.astype(np.float64) * w
    power = np.abs(np.fft.fft(xw)) ** 2
    bins = power[: n // 2]
    # Bins scaled to add up to the mean power of the unwindowed block.
    bins = bins * (np.mean(x.astype(np.float64) ** 2) / bins.sum())
    lobe = HALF_LOBE[kind]
    owner = np.full(n // 2, -1)

    def claim(centre, tone):
        lo, hi = max(centre - lobe, 0), min(centre + lobe, n // 2 - 1)
        sel = np.arange(lo, hi + 1)
        sel = sel[owner[sel] < 0]
        owner[sel] = tone
        return bins[sel].sum()

    dc = claim(0, 0)
    peak = lobe + 1 + int(np.argmax(bins[lobe + 1:]))
    # The frequency from a 64-times zero-padded transform, refined by a parabola.
    pad = 64
    fine = np.abs(np.fft.rfft(xw, n * pad)) ** 2
    lo = (peak - 1) * pad
    j = lo + int(np.argmax(fine[lo:(peak + 1) * pad + 1]))
    y0, y1, y2 = np.log(fine[j - 1]), np.log(fine[j]), np.log(fine[j + 1])
    fund_bins = (j + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2)) / pad
    fund = claim(peak, 1)
    harm = 0.0
    for h in range(2, 11):
        at = h * fund_bins
        if at >= n // 2:
            break
        e = min(int(np.floor(at + 0.5)), n // 2 - 1)
        c = e
        for k in range(max(e - 1, 0), min(e + 1, n // 2 - 1) + 1):
            if bins[k] > bins[c]:
                c = k
        harm += claim(c, h)
    rest = bins.sum() - dc - fund
    noise = rest - harm
    others = np.where((owner != 0) & (owner != 1))[0]
    spur = others[np.argmax(bins[others])]
    sel = np.arange(max(spur - lobe, 0), min(spur + lobe, n // 2 - 1) + 1)
    sel = sel[(owner[sel] != 0) & (owner[sel] != 1)]
    sinad = 10 * np.log10(fund / rest)
    return {
        "fund_hz": fund_bins * fs / n,
        "thd_pct": 100 * np.sqrt(harm / fund),
        "thd_db": 10 * np.log10(harm / fund),
        "thdn_pct": 100 * np.sqrt(rest / fund),
        "snr_db": 10 * np.log10(fund / noise),
        "sinad_db": sinad,
        "sfdr_db": 10 * np.log10(fund / bins[sel].sum()),
        "enob_bits": (sinad - 1.76) / 6.02,
    }


COLUMNS = ["fund_hz", "thd_pct", "thd_db", "thdn_pct", "snr_db", "sinad_db", "sfdr_db", "enob_bits"]
print("name,fs,exponent,window,f0,a1,a2,a3,noise,seed," + ",".join(COLUMNS))
for name, fs, e, kind, f0, a1, a2, a3, noise, seed in CASES:
    x = signal(fs, 1 << e, f0, a1, a2, a3, noise, seed)
    fig = figures(x, fs, kind)
    print(",".join([name, repr(fs), str(e), str(kind), repr(f0), repr(a1), repr(a2), repr(a3),
                    repr(noise), str(seed)] + ["%.9g" % fig[c] for c in COLUMNS]))
