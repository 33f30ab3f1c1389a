// SPDX-License-Identifier: GPL-3.0-or-later
// The transform kernels for processors with AVX-512: 8-lane vectors for the first pass and
// for the stage groups whose butterflies lie 8 points apart, 16-lane ones for all later
// groups. This file alone is compiled for AVX-512; the calculator calls it only on processors
// that have it.
#include "spectrum/core/calcspec_fft.h"

namespace calcspec_fft {

typedef float Float8 __attribute__((vector_size(32)));
typedef float Float16 __attribute__((vector_size(64)));

void transformWidest(const Tables &tables, float *re, float *im, int exponent, float *scratchRe,
                     float *scratchIm)
{
    runTransform<Float8, 8, Float16, 16>(tables, re, im, exponent, scratchRe, scratchIm);
}

} // namespace calcspec_fft
