// SPDX-License-Identifier: GPL-3.0-or-later
// What the drawing context's source files share: colour conversion and box arithmetic.
#ifndef TRAXIS_PLATFORM_DCCOMMON_H
#define TRAXIS_PLATFORM_DCCOMMON_H

#include "platform/dc.h"

#include <QColor>
#include <QRgb>

#include <algorithm>

namespace dccommon {

inline CRect unite(const CRect &a, const CRect &b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

inline QRgb toRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

inline QColor toColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace dccommon

#endif
