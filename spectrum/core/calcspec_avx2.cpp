// SPDX-License-Identifier: GPL-3.0-or-later
// The transform kernels on 8-lane vectors. This file alone is compiled for AVX2; the
// calculator calls it only on processors that have it.
#include "spectrum/core/calcspec_fft.h"

namespace calcspec_fft {

typedef float Float8 __attribute__((vector_size(32)));

void transformWide(const Tables &tables, float *re, float *im, int exponent, float *scratchRe,
                   float *scratchIm)
{
    runTransform<Float8, 8>(tables, re, im, exponent, scratchRe, scratchIm);
}

} // namespace calcspec_fft
