// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum calculator's transform kernels, written once over a vector type and compiled
// three times: for 4-lane vectors in calcspec.cpp, for 8-lane vectors in calcspec_avx2.cpp,
// built for processors with AVX2, and in calcspec_avx512.cpp for processors with AVX-512, where
// the stage groups whose butterflies lie at least 16 points apart run on 16-lane vectors and
// the rest on 8-lane ones. Everything here except the entry points has internal linkage, so no
// copy compiled for wider vectors can stand in for a narrower one.
//
// Every lane of a vector does the float operations of one butterfly of the plain radix-2
// algorithm, in its order; only the grouping of butterflies differs. All three translation
// units are compiled without fused multiply-add contraction.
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
    // Per group of `count` stages from stage `first` (see stagePlan): for each run of eight
    // consecutive j, the 2^count - 1 twiddles the group's butterflies read, each as eight real
    // parts then eight imaginary parts, in the order the kernel reads them.
    const float *grouped[kMaxExponent][4];
    // The same for runs of sixteen consecutive j (sixteen real parts, sixteen imaginary parts),
    // for the groups from stage 4 on.
    const float *grouped16[kMaxExponent][4];
};

// In-place transform of 2^exponent points (5 <= exponent <= kMaxExponent for the narrow path,
// 6 <= exponent for the wider ones); scratch holds 2^exponent points per part and may not overlap
// re or im.
void transformNarrow(const Tables &tables, float *re, float *im, int exponent, float *scratchRe,
                     float *scratchIm);
void transformWide(const Tables &tables, float *re, float *im, int exponent, float *scratchRe,
                   float *scratchIm);
void transformWidest(const Tables &tables, float *re, float *im, int exponent, float *scratchRe,
                     float *scratchIm);

namespace {

// Points per sub-block of the early stages: their passes run block by block while it sits in
// the first-level cache (re, im and the scratch block it is read from).
constexpr int kBlockExponent = 11;

// Stages 3 .. exponent - 1 in groups of three or two (a single stage only where one is left),
// run one group per pass.
struct StagePlan {
    int groups;
    int first[kMaxExponent];
    int count[kMaxExponent];
};

constexpr StagePlan stagePlan(int exponent)
{
    StagePlan plan{};
    int s = 3;
    while (s < exponent) {
        const int left = exponent - s;
        const int k = (left == 4 || left == 2) ? 2 : (left >= 3 ? 3 : 1);
        plan.first[plan.groups] = s;
        plan.count[plan.groups] = k;
        ++plan.groups;
        s += k;
    }
    return plan;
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

// The butterfly for the twiddle (1, 0) that every stage starts with: a float times 1.0 is that
// float, so only the products with the imaginary part (0.0) are formed.
template <typename V> inline void butterflyUnit(V &xr, V &xi, V &yr, V &yi, const V &wi)
{
    const V tr = yr - yi * wi;
    const V ti = yi + yr * wi;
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

// The bit reversal and stages 0, 1 and 2 of 2^M points, from src into dst. Output block b
// (points 8b .. 8b+7) takes input points rev(b) + k n/8, k = 0..7 in reversed order; lane l of
// a group holds block rev(q0 + l), so consecutive lanes load consecutive input points, all
// three stages run lane by lane, and a transposition turns the lanes into blocks for the
// stores.
template <typename V, int L, int M>
inline void firstStages(const float *srcRe, const float *srcIm, float *dstRe, float *dstIm,
                        const float *wRe, const float *wIm)
{
    constexpr int n8 = 1 << (M - 3);
    constexpr int laneBits = L == 8 ? 3 : 2;
    constexpr int groupBits = M - 3 - laneBits; // bits of the group number q0 / L
    constexpr int kReversed3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    constexpr int kReversed2[4] = {0, 2, 1, 3};
    // Lane l's block starts rev(l) * 8 points after that of lane 0.
    constexpr int laneStride = 8 << groupBits;
    // Each stage's first twiddle is (1, 0) (the recurrence starts there): its butterflies need
    // the imaginary part only.
    V w0i, w1r[2], w1i[2], w2r[4], w2i[4];
    splat(w0i, wIm[1]);
#pragma GCC unroll 16
    for (int j = 0; j < 2; ++j) {
        splat(w1r[j], wRe[2 + j]), splat(w1i[j], wIm[2 + j]);
    }
#pragma GCC unroll 16
    for (int j = 0; j < 4; ++j) {
        splat(w2r[j], wRe[4 + j]), splat(w2i[j], wIm[4 + j]);
    }
    // rev counts the groups in bit-reversed order: group q0 / L writes its lane 0 block at
    // 8 rev(q0 / L).
    unsigned rev = 0;
    for (int q0 = 0; q0 < n8; q0 += L) {
        V xr[8], xi[8];
#pragma GCC unroll 16
        for (int r = 0; r < 8; ++r) {
            loadLanes(xr[r], srcRe + kReversed3[r] * n8 + q0);
            loadLanes(xi[r], srcIm + kReversed3[r] * n8 + q0);
        }
#pragma GCC unroll 16
        for (int r = 0; r < 8; r += 2) {
            butterflyUnit(xr[r], xi[r], xr[r + 1], xi[r + 1], w0i);
        }
#pragma GCC unroll 16
        for (int r = 0; r < 8; r += 4) {
            butterflyUnit(xr[r], xi[r], xr[r + 2], xi[r + 2], w1i[0]);
            butterfly(xr[r + 1], xi[r + 1], xr[r + 3], xi[r + 3], w1r[1], w1i[1]);
        }
        butterflyUnit(xr[0], xi[0], xr[4], xi[4], w2i[0]);
#pragma GCC unroll 16
        for (int j = 1; j < 4; ++j) {
            butterfly(xr[j], xi[j], xr[j + 4], xi[j + 4], w2r[j], w2i[j]);
        }
        float *outRe = dstRe + 8 * rev;
        float *outIm = dstIm + 8 * rev;
#pragma GCC unroll 16
        for (int half = 0; half < 8; half += L) {
            transposeSquare(xr + half);
            transposeSquare(xi + half);
#pragma GCC unroll 16
            for (int l = 0; l < L; ++l) {
                const int lane = L == 8 ? kReversed3[l] : kReversed2[l & 3];
                storeLanes(outRe + lane * laneStride + half, xr[half + l]);
                storeLanes(outIm + lane * laneStride + half, xi[half + l]);
            }
        }
        if constexpr (groupBits > 0) {
            unsigned bit = 1u << (groupBits - 1);
            while (rev & bit) {
                rev ^= bit;
                bit >>= 1;
            }
            rev |= bit;
        }
    }
}

// Stages S .. S + K - 1 (h = 2^S) over points [begin, end), read from src and written to dst
// (which may be the same arrays): each block of 2^K h points is loaded once per run of L
// consecutive j, and the butterflies of all K stages run on it. The grouped table holds runs
// of kRun j (L <= kRun).
template <typename V, int L, int S, int K, int kRun>
inline void stageGroup(const float *srcRe, const float *srcIm, float *dstRe, float *dstIm,
                       int begin, int end, const float *grouped)
{
    constexpr int h = 1 << S;
    constexpr int P = 1 << K;
    static_assert(L <= kRun && L <= h, "a vector's lanes lie within one run and one half-block");
    for (int b = begin; b < end; b += P * h) {
        const float *w = grouped;
        for (int j = 0; j < h; j += L) {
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
            // The next run of L j: the next lanes of this run of the table, or the next run.
            w += (j % kRun) + L < kRun ? L : (P - 1) * 2 * kRun - (kRun - L);
        }
    }
}

// Stage groups G, G + 1, ... of plan M below group End over points [begin, end); group 0
// reads from the scratch arrays. Groups whose half-blocks hold at least LB points run on the
// vectors VB of LB lanes where those are wider than V (LB = 16 reads the 16-j table).
template <typename V, int L, typename VB, int LB, int M, int G, int End>
inline void runGroups(const Tables &tables, const float *scratchRe, const float *scratchIm,
                      float *re, float *im, int begin, int end)
{
    if constexpr (G < End) {
        constexpr StagePlan plan = stagePlan(M);
        constexpr int S = plan.first[G];
        constexpr int K = plan.count[G];
        const float *srcRe = G == 0 ? scratchRe : re;
        const float *srcIm = G == 0 ? scratchIm : im;
        if constexpr (LB > L && (1 << S) >= LB) {
            static_assert(LB == 16, "the wider table has runs of 16");
            stageGroup<VB, LB, S, K, 16>(srcRe, srcIm, re, im, begin, end, tables.grouped16[S][K]);
        } else {
            stageGroup<V, L, S, K, 8>(srcRe, srcIm, re, im, begin, end, tables.grouped[S][K]);
        }
        runGroups<V, L, VB, LB, M, G + 1, End>(tables, scratchRe, scratchIm, re, im, begin, end);
    }
}

// Groups of plan M that fit a sub-block of 2^kBlockExponent points.
template <int M> constexpr int blockedGroups()
{
    constexpr StagePlan plan = stagePlan(M);
    int g = 0;
    while (g < plan.groups && plan.first[g] + plan.count[g] <= kBlockExponent) {
        ++g;
    }
    return g;
}

// The whole transform of 2^M points: the first pass into scratch, then the stage groups back
// into re and im, those that fit a sub-block sub-block by sub-block, the others over all
// points.
template <typename V, int L, typename VB, int LB, int M>
inline void transformOf(const Tables &tables, float *re, float *im, float *scratchRe,
                        float *scratchIm)
{
    constexpr int n = 1 << M;
    constexpr int block = M < kBlockExponent ? n : 1 << kBlockExponent;
    constexpr int blocked = blockedGroups<M>();
    constexpr int groups = stagePlan(M).groups;
    static_assert(blocked > 0, "the first group reads the scratch arrays");
    firstStages<V, L, M>(re, im, scratchRe, scratchIm, tables.stageRe, tables.stageIm);
    for (int b = 0; b < n; b += block) {
        runGroups<V, L, VB, LB, M, 0, blocked>(tables, scratchRe, scratchIm, re, im, b, b + block);
    }
    runGroups<V, L, VB, LB, M, blocked, groups>(tables, scratchRe, scratchIm, re, im, 0, n);
}

template <typename V, int L, typename VB = V, int LB = L>
inline void runTransform(const Tables &tables, float *re, float *im, int exponent,
                         float *scratchRe, float *scratchIm)
{
    switch (exponent) {
    case 5:
        if constexpr (L <= 4) {
            transformOf<V, L, VB, LB, 5>(tables, re, im, scratchRe, scratchIm);
        }
        break;
    case 6: transformOf<V, L, VB, LB, 6>(tables, re, im, scratchRe, scratchIm); break;
    case 7: transformOf<V, L, VB, LB, 7>(tables, re, im, scratchRe, scratchIm); break;
    case 8: transformOf<V, L, VB, LB, 8>(tables, re, im, scratchRe, scratchIm); break;
    case 9: transformOf<V, L, VB, LB, 9>(tables, re, im, scratchRe, scratchIm); break;
    case 10: transformOf<V, L, VB, LB, 10>(tables, re, im, scratchRe, scratchIm); break;
    case 11: transformOf<V, L, VB, LB, 11>(tables, re, im, scratchRe, scratchIm); break;
    case 12: transformOf<V, L, VB, LB, 12>(tables, re, im, scratchRe, scratchIm); break;
    case 13: transformOf<V, L, VB, LB, 13>(tables, re, im, scratchRe, scratchIm); break;
    default: break;
    }
}

} // namespace

} // namespace calcspec_fft
