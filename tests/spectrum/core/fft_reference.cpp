// SPDX-License-Identifier: GPL-3.0-or-later
#include "fft_reference.h"

#include <cmath>

// Computes transforms in two independent ways for comparison. plainTransform works in place on
// 2^exponent single-precision elements, first permuting them into bit-reversed order and then
// running butterfly stages of doubling span. referencePowerDft sums the defining series for each
// bin in double precision and returns squared magnitudes for the lower half of the bins.
void plainTransform(float *re, float *im, int exponent)
{
    // Row s holds the cosine and negated sine of pi / 2^s, the twiddle step of stage s. The 14
    // rows limit exponent to 14.
    static const double pairs[14][2] = {
        {-1.00000000000000, 0.00000000000000},  {0.00000000000000, -1.00000000000000},
        {0.70710678118655, -0.70710678118655},  {0.92387953251129, -0.38268343236509},
        {0.98078528040323, -0.19509032201613},  {0.99518472667220, -0.09801714032956},
        {0.99879545620517, -0.04906767432742},  {0.99969881869620, -0.02454122852291},
        {0.99992470183914, -0.01227153828572},  {0.99998117528260, -0.00613588464915},
        {0.99999529380958, -0.00306795676297},  {0.99999882345170, -0.00153398018628},
        {0.99999970586288, -0.00076699031874},  {0.99999992646572, -0.00038349518757},
    };
    const int n = 1 << exponent;
    for (int i = 0; i < n; ++i) {
        int j = 0;
        for (int b = 0, v = i; b < exponent; ++b, v >>= 1) {
            j = (j << 1) | (v & 1);
        }
        // Each pair is swapped once: with exponent 3, index 1 (001) trades with 4 (100), and
        // reaching 4 later must not undo it.
        if (i < j) {
            float t = re[i];
            re[i] = re[j];
            re[j] = t;
            t = im[i];
            im[i] = im[j];
            im[j] = t;
        }
    }
    for (int s = 0; (1 << s) < n; ++s) {
        const int h = 1 << s;
        const float c = static_cast<float>(pairs[s][0]);
        const float t = static_cast<float>(pairs[s][1]);
        float wr = 1.0f;
        float wi = 0.0f;
        for (int j = 0; j < h; ++j) {
            for (int k = j; k < n; k += 2 * h) {
                const int u = k + h;
                const float tr = re[u] * wr - im[u] * wi;
                const float ti = im[u] * wr + re[u] * wi;
                re[u] = re[k] - tr;
                re[k] = re[k] + tr;
                im[u] = im[k] - ti;
                im[k] = im[k] + ti;
            }
            // The old wr is still needed for wi, so the new value waits in nr.
            const float nr = wr * c - wi * t;
            wi = wi * c + wr * t;
            wr = nr;
        }
    }
}

std::vector<double> referencePowerDft(const std::vector<double> &x)
{
    const size_t n = x.size();
    const double pi = std::acos(-1.0);
    std::vector<double> power(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        double sr = 0.0;
        double si = 0.0;
        for (size_t i = 0; i < n; ++i) {
            // Reducing k * i modulo n drops whole turns and keeps the angle small, which preserves
            // precision.
            const double phase = 2.0 * pi * static_cast<double>((k * i) % n) / n;
            sr += x[i] * std::cos(phase);
            si -= x[i] * std::sin(phase);
        }
        power[k] = sr * sr + si * si;
    }
    return power;
}
