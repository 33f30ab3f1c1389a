// The spectrum calculator's transform kernels, written once over a vector type and compiled
// twice: for 4-lane vectors in calcspec.cpp and for 8-lane vectors in calcspec_avx2.cpp, which
// is built for processors with AVX2. Everything here except the two entry points has internal
// linkage, so no copy compiled for the wider vectors can stand in for the narrow one.
//
// Every lane of a vector does the float operations of one butterfly of the plain radix-2
// algorithm, in its order; only the grouping of butterflies differs. Both translation units are
// compiled without fused multiply-add contraction.
#pragma once

#include <cstdint>
#include <cstring>

namespace calcspec_fft {

// Largest exponent the tables cover.
constexpr int kMaxExponent = 13;

// Read-only tables shared by every transform.
struct Tables {
    // Twiddles of the recurrence, stage s at index 2^s + j (j < 2^s).
    const float *stageRe;
    const float *stageIm;
    // Per group of `count` stages from stage `first` (see stageGroups): for each run of eight
    // consecutive j, the 2^count - 1 twiddles the group's butterflies read, each as eight real
    // parts then eight imaginary parts, in the order the kernel reads them.
    const float *grouped[kMaxExponent][4];
};

// In-place transform of 2^exponent points (5 <= exponent <= kMaxExponent for the narrow path,
// 6 <= exponent for the wide one); scratch holds 2^exponent points per part and may not overlap
// re or im.
void transformNarrow(const Tables &tables, float *re, float *im, int exponent, float *scratchRe,
                     float *scratchIm);
void transformWide(const Tables &tables, float *re, float *im, int exponent, float *scratchRe,
                   float *scratchIm);

namespace {

// Points per sub-block of the early stages: their passes run block by block while it sits in
// the first-level cache (re, im and the scratch block it is read from).
constexpr int kBlockExponent = 11;

// Stages 3 .. exponent - 1 in groups of three or two, run one group per pass. Returns the
// number of groups; first[g] and count[g] describe group g.
inline int stageGroups(int exponent, int *first, int *count)
{
    int groups = 0;
    int s = 3;
    while (s < exponent) {
        const int left = exponent - s;
        const int k = (left == 4 || left == 2) ? 2 : (left >= 3 ? 3 : 1);
        first[groups] = s;
        count[groups] = k;
        ++groups;
        s += k;
    }
    return groups;
}

inline unsigned reverseLowBits(unsigned i, int bits)
{
    unsigned j = 0;
    for (int b = 0; b < bits; ++b) {
        j = (j << 1) | (i & 1u);
        i >>= 1;
    }
    return j;
}

// Vectors travel by reference only: by value their passing would depend on the target.
template <typename V> inline void loadLanes(V &v, const float *p)
{
    std::memcpy(&v, p, sizeof(V));
}

template <typename V> inline void storeLanes(float *p, const V &v)
{
    std::memcpy(p, &v, sizeof(V));
}

template <typename V> inline void splat(V &v, float x)
{
    #pragma GCC unroll 16
    for (unsigned i = 0; i < sizeof(V) / sizeof(float); ++i) {
        v[i] = x;
    }
}

template <typename V>
inline void butterfly(V &xr, V &xi, V &yr, V &yi, const V &wr, const V &wi)
{
    const V tr = yr * wr - yi * wi;
    const V ti = yi * wr + yr * wi;
    yr = xr - tr;
    xr = xr + tr;
    yi = xi - ti;
    xi = xi + ti;
}

// Exchanges rows and columns of a square of vectors: afterwards x[l][r] is the old x[r][l].
template <typename V> inline void transposeSquare(V *x)
{
    if constexpr (sizeof(V) == 16) {
        const V t0 = __builtin_shufflevector(x[0], x[1], 0, 4, 1, 5);
        const V t1 = __builtin_shufflevector(x[0], x[1], 2, 6, 3, 7);
        const V t2 = __builtin_shufflevector(x[2], x[3], 0, 4, 1, 5);
        const V t3 = __builtin_shufflevector(x[2], x[3], 2, 6, 3, 7);
        x[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        x[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        x[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        x[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    } else {
        V t[8], u[8];
        #pragma GCC unroll 16
        for (int p = 0; p < 8; p += 2) {
            t[p] = __builtin_shufflevector(x[p], x[p + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[p + 1] = __builtin_shufflevector(x[p], x[p + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        #pragma GCC unroll 16
        for (int p = 0; p < 8; p += 4) {
            u[p] = __builtin_shufflevector(t[p], t[p + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[p + 1] = __builtin_shufflevector(t[p], t[p + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            u[p + 2] = __builtin_shufflevector(t[p + 1], t[p + 3], 0, 1, 8, 9, 4, 5, 12, 13);
            u[p + 3] = __builtin_shufflevector(t[p + 1], t[p + 3], 2, 3, 10, 11, 6, 7, 14, 15);
        }
        #pragma GCC unroll 16
        for (int p = 0; p < 4; ++p) {
            x[p] = __builtin_shufflevector(u[p], u[p + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            x[p + 4] = __builtin_shufflevector(u[p], u[p + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
}

// The bit reversal and stages 0, 1 and 2, from src into dst. Output block b (points 8b .. 8b+7)
// takes input points rev(b) + k * n/8, k = 0..7 in reversed order; lane l of a group holds
// block rev(q0 + l), so consecutive lanes load consecutive input points, all three stages run
// lane by lane, and a transposition turns the lanes into blocks for the stores.
template <typename V, int L>
inline void firstStages(const float *srcRe, const float *srcIm, float *dstRe, float *dstIm,
                        int exponent, const float *wRe, const float *wIm)
{
    const int n8 = 1 << (exponent - 3);
    const int bits = exponent - 3;
    int laneOffset[L];
    #pragma GCC unroll 16
    for (int l = 0; l < L; ++l) {
        laneOffset[l] = static_cast<int>(reverseLowBits(static_cast<unsigned>(l), bits)) * 8;
    }
    V w0r, w0i, w1r[2], w1i[2], w2r[4], w2i[4];
    splat(w0r, wRe[1]), splat(w0i, wIm[1]);
    #pragma GCC unroll 16
    for (int j = 0; j < 2; ++j) {
        splat(w1r[j], wRe[2 + j]), splat(w1i[j], wIm[2 + j]);
    }
    #pragma GCC unroll 16
    for (int j = 0; j < 4; ++j) {
        splat(w2r[j], wRe[4 + j]), splat(w2i[j], wIm[4 + j]);
    }
    constexpr int kReversed3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int q0 = 0; q0 < n8; q0 += L) {
        V xr[8], xi[8];
        #pragma GCC unroll 16
        for (int r = 0; r < 8; ++r) {
            loadLanes(xr[r], srcRe + kReversed3[r] * n8 + q0);
            loadLanes(xi[r], srcIm + kReversed3[r] * n8 + q0);
        }
        #pragma GCC unroll 16
        for (int r = 0; r < 8; r += 2) {
            butterfly(xr[r], xi[r], xr[r + 1], xi[r + 1], w0r, w0i);
        }
        #pragma GCC unroll 16
        for (int r = 0; r < 8; r += 4) {
            #pragma GCC unroll 16
            for (int j = 0; j < 2; ++j) {
                butterfly(xr[r + j], xi[r + j], xr[r + j + 2], xi[r + j + 2], w1r[j], w1i[j]);
            }
        }
        #pragma GCC unroll 16
        for (int j = 0; j < 4; ++j) {
            butterfly(xr[j], xi[j], xr[j + 4], xi[j + 4], w2r[j], w2i[j]);
        }
        const int base = static_cast<int>(reverseLowBits(static_cast<unsigned>(q0), bits)) * 8;
        #pragma GCC unroll 16
        for (int half = 0; half < 8; half += L) {
            transposeSquare(xr + half);
            transposeSquare(xi + half);
            #pragma GCC unroll 16
            for (int l = 0; l < L; ++l) {
                storeLanes(dstRe + base + laneOffset[l] + half, xr[half + l]);
                storeLanes(dstIm + base + laneOffset[l] + half, xi[half + l]);
            }
        }
    }
}

// Stages s .. s + K - 1 (h = 2^s) over points [begin, end), read from src and written to dst
// (which may be the same arrays): each block of 2^K h points is loaded once per run of L
// consecutive j, and the butterflies of all K stages run on it.
template <typename V, int L, int K>
inline void stageGroup(const float *srcRe, const float *srcIm, float *dstRe, float *dstIm,
                       int begin, int end, int h, const float *grouped)
{
    constexpr int P = 1 << K;
    constexpr int kRun = 8; // j per run of the grouped table
    for (int b = begin; b < end; b += P * h) {
        for (int j = 0; j < h; j += L) {
            const float *w = grouped + (j / kRun) * (P - 1) * 2 * kRun + (j % kRun);
            V xr[P], xi[P];
            #pragma GCC unroll 16
            for (int p = 0; p < P; ++p) {
                loadLanes(xr[p], srcRe + b + j + p * h);
                loadLanes(xi[p], srcIm + b + j + p * h);
            }
            #pragma GCC unroll 16
            for (int t = 0; t < K; ++t) {
                const int span = 1 << t;
                #pragma GCC unroll 16
                for (int p = 0; p < P; ++p) {
                    if (p & span) {
                        continue;
                    }
                    const int e = span - 1 + (p & (span - 1));
                    V wr, wi;
                    loadLanes(wr, w + e * 2 * kRun);
                    loadLanes(wi, w + e * 2 * kRun + kRun);
                    butterfly(xr[p], xi[p], xr[p + span], xi[p + span], wr, wi);
                }
            }
            #pragma GCC unroll 16
            for (int p = 0; p < P; ++p) {
                storeLanes(dstRe + b + j + p * h, xr[p]);
                storeLanes(dstIm + b + j + p * h, xi[p]);
            }
        }
    }
}

template <typename V, int L>
inline void runGroup(const Tables &tables, const float *srcRe, const float *srcIm, float *re,
                     float *im, int begin, int end, int first, int count)
{
    const float *grouped = tables.grouped[first][count];
    const int h = 1 << first;
    switch (count) {
    case 3: stageGroup<V, L, 3>(srcRe, srcIm, re, im, begin, end, h, grouped); break;
    case 2: stageGroup<V, L, 2>(srcRe, srcIm, re, im, begin, end, h, grouped); break;
    default: stageGroup<V, L, 1>(srcRe, srcIm, re, im, begin, end, h, grouped); break;
    }
}

// The whole transform: the first pass into scratch, then the stage groups back into re and im,
// those that fit a sub-block sub-block by sub-block, the others over all points.
template <typename V, int L>
inline void runTransform(const Tables &tables, float *re, float *im, int exponent,
                         float *scratchRe, float *scratchIm)
{
    const int n = 1 << exponent;
    firstStages<V, L>(re, im, scratchRe, scratchIm, exponent, tables.stageRe, tables.stageIm);
    int first[kMaxExponent];
    int count[kMaxExponent];
    const int groups = stageGroups(exponent, first, count);
    const int blockExponent = exponent < kBlockExponent ? exponent : kBlockExponent;
    const int block = 1 << blockExponent;
    int g = 0;
    while (g < groups && first[g] + count[g] <= blockExponent) {
        ++g;
    }
    const int blocked = g;
    for (int b = 0; b < n; b += block) {
        for (g = 0; g < blocked; ++g) {
            const float *fromRe = g == 0 ? scratchRe : re;
            const float *fromIm = g == 0 ? scratchIm : im;
            runGroup<V, L>(tables, fromRe, fromIm, re, im, b, b + block, first[g], count[g]);
        }
    }
    for (g = blocked; g < groups; ++g) {
        runGroup<V, L>(tables, re, im, re, im, 0, n, first[g], count[g]);
    }
}

} // namespace

} // namespace calcspec_fft
