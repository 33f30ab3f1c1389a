// SPDX-License-Identifier: GPL-3.0-or-later
// Where two images of one size differ, for checking what a drawing context reports as drawn.
#ifndef TRAXIS_TESTS_PLATFORM_CHANGED_BOUNDS_H
#define TRAXIS_TESTS_PLATFORM_CHANGED_BOUNDS_H

#include "platform/dc.h"

#include <QImage>

#include <algorithm>

// Bounding box of the pixels that differ between two images of one size; empty when none.
inline CRect changedBounds(const QImage &before, const QImage &after)
{
    CRect r{after.width(), after.height(), 0, 0};
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
    return r.left < r.right ? r : CRect{};
}

inline bool contains(const CRect &outer, const CRect &inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

#endif
