// SPDX-License-Identifier: GPL-3.0-or-later
// Independent references for the spectrum calculator's tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

// The transform written out plainly: a bit loop per index for the reversal, then per stage the
// twiddle recurrence advanced after each j, exactly in the order of the algorithm.
void plainTransform(float *re, float *im, int exponent);

// Power per bin (N/2 bins) of a real block by a double-precision DFT, without normalisation.
std::vector<double> referencePowerDft(const std::vector<double> &x);
