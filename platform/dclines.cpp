// SPDX-License-Identifier: GPL-3.0-or-later
// Pens and line stepping: MoveTo/LineTo on a retained surface (clipped Bresenham with dash
// patterns and raster operations) and through a painter.
#include "platform/dc.h"
#include "platform/dccommon.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

using dccommon::toColor;
using dccommon::toRgb;
using dccommon::unite;

namespace {

// Apply a line raster operation of `pen` to the pixel `dst` (alpha kept opaque).
QRgb applyRop(int rop, QRgb pen, QRgb dst)
{
    const QRgb rgb = 0x00ffffffu;
    switch (rop) {
    case R2_BLACK: return 0xff000000u;
    case R2_WHITE: return 0xffffffffu;
    case R2_NOP: return dst;
    case R2_NOT: return 0xff000000u | (~dst & rgb);
    case R2_XORPEN: return 0xff000000u | ((pen ^ dst) & rgb);
    case R2_NOTXORPEN: return 0xff000000u | (~(pen ^ dst) & rgb);
    default: return 0xff000000u | (pen & rgb);
    }
}

// Dash patterns of the cosmetic pens: pixels on, pixels off.
std::pair<int, int> stylePattern(int style)
{
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    default: return {1, 0};
    }
}

long floorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long ceilDiv(long a, long b) { return -floorDiv(-a, b); }

// The steps k of a line with coordinate a + s * k that land in lo..hi-1.
void stepsInside(long a, int s, long lo, long hi, long &k0, long &k1)
{
    if (s > 0) {
        k0 = lo - a;
        k1 = hi - a;
    } else {
        k0 = a - hi + 1;
        k1 = a - lo + 1;
    }
}

// The stepping of one line (see rasterLine): `big` steps along the major axis, the minor axis
// moving `small` times in all. The pixel of step k lies minorBefore(k) minor steps from the start.
struct LineSteps {
    long big = 1;
    long small = 0;
    long minorBefore(long k) const { return floorDiv(k * small - big / 2 + big - 1, big); }
    // The first step whose pixel lies at least m minor steps from the start.
    long firstWithMinor(long m) const
    {
        if (m <= 0)
            return 0;
        if (small == 0)
            return std::numeric_limits<long>::max();
        return ceilDiv(m * big - big + 1 + big / 2, small);
    }
};

} // namespace

CPoint CDC::MoveTo(int x, int y)
{
    settleLine();
    styleCounter_ = 0;
    return std::exchange(current_, CPoint{x, y});
}

bool CDC::LineTo(int x, int y)
{
    const CPoint from = current_;
    current_ = {x, y};
    if (pen_.style == PS_NULL)
        return true;
    if (image_)
        rasterLine(toDevice(from.x, from.y), toDevice(x, y));
    else
        painterLine(toDevice(from.x, from.y), toDevice(x, y));
    return true;
}

void CDC::noteLine(int x0, int y0, int x1, int y1)
{
    constexpr int kMost = 64;
    const CRect r{x0, y0, x1, y1};
    if (lineBox_.left < lineBox_.right) {
        const CRect u = unite(lineBox_, r);
        if (u.Width() <= kMost && u.Height() <= kMost) {
            lineBox_ = u;
            return;
        }
        settleLine();
    }
    lineBox_ = r;
}

void CDC::settleLine() const
{
    if (lineBox_.left >= lineBox_.right)
        return;
    const CRect r = std::exchange(lineBox_, CRect{});
    markDirty(r.left, r.top, r.right, r.bottom);
}


// Bresenham from a towards b; b itself is left for the next segment, so the joints of a
// polyline are touched once and an inverting pen stays reversible. The line is clipped once
// against the surface (and the clip columns): the steps inside are found from the stepping's
// closed form, and only those are walked, with no bounds checks. A pixel that already holds
// what the pen would leave is not written and does not count as drawn.
void CDC::rasterLine(CPoint a, CPoint b)
{
    if (pen_.style == PS_SOLID && rop2_ == R2_COPYPEN && solidLineInside(a, b))
        return;
    // Plain names, not a structured binding: the step lambdas below capture them.
    const std::pair<int, int> pattern = stylePattern(pen_.style);
    const int on = pattern.first, off = pattern.second;
    const int period = on + off;
    const bool fillGaps = off > 0 && bkMode_ == OPAQUE;
    const long dx = std::abs(static_cast<long>(b.x) - a.x), dy = std::abs(static_cast<long>(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    const long steps = std::max(dx, dy);
    const long styleStart = styleCounter_;
    styleCounter_ += static_cast<int>(steps);
    if (steps == 0 || rop2_ == R2_NOP)
        return;
    const bool xMajor = dx > dy;
    const LineSteps st{steps, xMajor ? dy : dx};
    const long aMajor = xMajor ? a.x : a.y, aMinor = xMajor ? a.y : a.x;
    const int sMajor = xMajor ? sx : sy, sMinor = xMajor ? sy : sx;
    const long rowStep = static_cast<long>(stride_ / static_cast<long>(sizeof(QRgb)));
    const long majorStep = xMajor ? sx : sy * rowStep, minorStep = xMajor ? sy * rowStep : sx;
    const QRgb penColour = 0xff000000u | toRgb(pen_.colour), gapColour = 0xff000000u | toRgb(bkColour_);
    const bool copySolid = period == 1 && rop2_ == R2_COPYPEN;
    const bool skipSame = drawingShortcuts().unchangedPixels, spans = drawingShortcuts().spans;
    // First and last changed steps with their minor offsets.
    long firstChanged = -1, lastChanged = -1, firstMinor = 0, lastMinor = 0;

    auto walk = [&](int clipLeft, int clipRight) {
        long k0 = 0, k1 = steps, m = 0;
        const bool wholly = std::min(a.x, b.x) >= clipLeft && std::max(a.x, b.x) < clipRight &&
                            std::min(a.y, b.y) >= 0 && std::max(a.y, b.y) < deviceHeight_;
        if (!wholly) {
            // Steps inside the columns, the rows and the line itself.
            long lo = 0, hi = 0;
            auto narrow = [&](long from, long to) {
                k0 = std::max(k0, from);
                k1 = std::min(k1, to);
            };
            if (xMajor) {
                stepsInside(aMajor, sMajor, clipLeft, clipRight, lo, hi);
                narrow(lo, hi);
                stepsInside(aMinor, sMinor, 0, deviceHeight_, lo, hi);
            } else {
                stepsInside(aMajor, sMajor, 0, deviceHeight_, lo, hi);
                narrow(lo, hi);
                stepsInside(aMinor, sMinor, clipLeft, clipRight, lo, hi);
            }
            narrow(st.firstWithMinor(lo), st.firstWithMinor(hi));
            if (k0 >= k1)
                return;
            m = st.minorBefore(k0);
        }
        long err = st.big / 2 - k0 * st.small + m * st.big;
        const long major = aMajor + sMajor * k0, minor = aMinor + sMinor * m;
        const long x = xMajor ? major : minor, y = xMajor ? minor : major;
        QRgb *px = reinterpret_cast<QRgb *>(bits_ + y * stride_) + x;
        auto changedAt = [&](long k) {
            lastChanged = k;
            lastMinor = m;
            if (firstChanged < 0) {
                firstChanged = k;
                firstMinor = m;
            }
        };
        auto put = [&](long k, QRgb v) {
            if (!skipSame || *px != v) {
                *px = v;
                changedAt(k);
            }
        };
        // Steps k0..k1-1, with px on each step's pixel when `visit` sees it.
        auto stepThrough = [&](auto &&visit) {
            for (long k = k0; k < k1; ++k) {
                visit(k);
                px += majorStep;
                err -= st.small;
                if (err < 0) {
                    err += st.big;
                    px += minorStep;
                    ++m;
                }
            }
        };
        if (copySolid && st.small == 0 && spans) {
            // A horizontal or vertical run: a span of one colour.
            for (long k = k0; k < k1; ++k, px += majorStep)
                put(k, penColour);
        } else if (copySolid) {
            stepThrough([&](long k) { put(k, penColour); });
        } else if (rop2_ == R2_COPYPEN && st.small == 0 && spans) {
            // A dotted or dashed grid line: dash by dash, each a span of one colour (left out
            // where the gaps stay transparent), from the phase step k0 lies at.
            long phase = (styleStart + k0) % period;
            for (long k = k0; k < k1;) {
                const bool inDash = phase < on;
                const long end = std::min(k1, k + (inDash ? on - phase : period - phase));
                if (inDash || fillGaps) {
                    const QRgb colour = inDash ? penColour : gapColour;
                    for (; k < end; ++k, px += majorStep)
                        put(k, colour);
                } else {
                    px += (end - k) * majorStep;
                    k = end;
                }
                phase = inDash ? on : 0;
            }
        } else {
            // Where step k0 lies in the pattern, counted on from there step by step.
            long phase = (styleStart + k0) % period;
            stepThrough([&](long k) {
                const bool inDash = phase < on;
                if (++phase == period)
                    phase = 0;
                if (inDash || fillGaps) {
                    const QRgb colour = inDash ? penColour : gapColour;
                    put(k, rop2_ == R2_COPYPEN ? colour : applyRop(rop2_, colour, *px));
                }
            });
        }
    };
    if (!drawingShortcuts().clippedLines) {
        // The plain way: every step, each pixel checked against the surface and the columns.
        long x = a.x, y = a.y, err = steps / 2;
        for (long k = 0; k < steps; ++k) {
            const bool inDash = period == 1 || ((styleStart + k) % period) < on;
            if ((inDash || fillGaps) && x >= 0 && y >= 0 && x < deviceWidth_ && y < deviceHeight_ &&
                insideClipColumns(static_cast<int>(x))) {
                QRgb *px = reinterpret_cast<QRgb *>(bits_ + y * stride_) + x;
                const QRgb colour = inDash ? penColour : gapColour;
                const QRgb v = rop2_ == R2_COPYPEN ? colour : applyRop(rop2_, colour, *px);
                if (!skipSame || *px != v) {
                    *px = v;
                    lastChanged = k;
                    lastMinor = xMajor ? std::abs(y - a.y) : std::abs(x - a.x);
                    if (firstChanged < 0) {
                        firstChanged = k;
                        firstMinor = lastMinor;
                    }
                }
            }
            if (xMajor) {
                x += sx;
                err -= dy;
                if (err < 0) {
                    err += dx;
                    y += sy;
                }
            } else {
                y += sy;
                err -= dx;
                if (err < 0) {
                    err += dy;
                    x += sx;
                }
            }
        }
    } else if (clipColumns_.empty()) {
        walk(0, deviceWidth_);
    } else {
        // The ranges in the order the line meets them, so that the changed steps stay in order.
        const long xFrom = std::min<long>(a.x, b.x), xTo = std::max<long>(a.x, b.x);
        auto meet = [&](const ColumnRange &r) {
            if (r.left <= xTo && xFrom < r.right)
                walk(std::max(r.left, 0), std::min(r.right, deviceWidth_));
        };
        if (sx > 0)
            std::for_each(clipColumns_.begin(), clipColumns_.end(), meet);
        else
            std::for_each(clipColumns_.rbegin(), clipColumns_.rend(), meet);
    }
    if (firstChanged < 0)
        return;
    // Pixels move monotonically along both axes: the first and last changed ones bound the rest.
    auto at = [&](long k, long m) {
        const long major = aMajor + sMajor * k, minor = aMinor + sMinor * m;
        return CPoint{static_cast<int>(xMajor ? major : minor), static_cast<int>(xMajor ? minor : major)};
    };
    const CPoint p = at(firstChanged, firstMinor), q = at(lastChanged, lastMinor);
    noteLine(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x) + 1, std::max(p.y, q.y) + 1);
}

// The line a trace is made of: solid, in the pen's colour, wholly on the surface and inside
// one range of the clip columns. The same stepping as rasterLine, without clipping; false
// (nothing done) for any other line.
bool CDC::solidLineInside(CPoint a, CPoint b)
{
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    if (!drawingShortcuts().clippedLines || left < 0 || std::min(a.y, b.y) < 0 || right >= deviceWidth_ ||
        std::max(a.y, b.y) >= deviceHeight_)
        return false;
    if (!clipColumns_.empty() && std::none_of(clipColumns_.begin(), clipColumns_.end(), [&](const ColumnRange &r) {
            return r.left <= left && right < r.right;
        }))
        return false;
    const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const int steps = std::max(dx, dy);
    styleCounter_ += steps;
    if (steps == 0)
        return true;
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    const QRgb colour = 0xff000000u | toRgb(pen_.colour);
    const long rowStep = stride_ / static_cast<long>(sizeof(QRgb));
    const bool xMajor = dx > dy;
    const long majorStep = xMajor ? sx : sy * rowStep, minorStep = xMajor ? sy * rowStep : sx;
    const int small = xMajor ? dy : dx;
    QRgb *px = reinterpret_cast<QRgb *>(bits_ + static_cast<long>(a.y) * stride_) + a.x;
    // Only the steps and minor offsets of the first and last pixel changed are kept: the
    // pixels move monotonically along both axes, so they bound the rest.
    int first = -1, last = -1, firstMinor = 0, lastMinor = 0;
    // Run by run: the steps of one minor offset m lie in a straight row or column, from the
    // first step at offset m to the first at m + 1 (the stepping's closed form).
    const LineSteps st{steps, small};
    auto walk = [&](auto skipSame) {
        int k = 0;
        for (int m = 0;; ++m) {
            const int end = static_cast<int>(std::min<long>(steps, st.firstWithMinor(m + 1)));
            for (; k < end; ++k, px += majorStep) {
                if (!skipSame || *px != colour) {
                    *px = colour;
                    if (first < 0) {
                        first = k;
                        firstMinor = m;
                    }
                    last = k;
                    lastMinor = m;
                }
            }
            if (k >= steps)
                break;
            px += minorStep;
        }
    };
    if (drawingShortcuts().unchangedPixels)
        walk(std::true_type{});
    else
        walk(std::false_type{});
    if (first < 0)
        return true;
    auto at = [&](int k, int m) {
        return xMajor ? CPoint{a.x + sx * k, a.y + sy * m} : CPoint{a.x + sx * m, a.y + sy * k};
    };
    const CPoint p = at(first, firstMinor), q = at(last, lastMinor);
    noteLine(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x) + 1, std::max(p.y, q.y) + 1);
    return true;
}

void CDC::painterLine(CPoint a, CPoint b)
{
    if (measured_) {
        noteMeasured({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1});
        return;
    }
    if (surfaceLike_) {
        surfaceLikeLine(a, b);
        return;
    }
    // Device pixels per logical unit: a printer has many more than the screen's one.
    const double scale = mapMode_ == MM_ANISOTROPIC && windowExt_.cx != 0
                             ? std::abs(static_cast<double>(viewportExt_.cx) / windowExt_.cx)
                             : 1.0;
    QPen pen(toColor(pen_.colour));
    const int widthPx = pen_.width <= 1 ? 0 : static_cast<int>(std::lround(pen_.width * scale));
    pen.setWidth(widthPx);
    pen.setCapStyle(Qt::FlatCap);
    const auto [on, off] = stylePattern(pen_.style);
    if (off > 0) {
        // The steps keep their length in logical units, so that a dotted grid or a dashed
        // cursor looks on paper as on the screen instead of solid; the pattern counts in pen
        // widths.
        const double unit = std::max(scale, 1.0) / std::max(widthPx, 1);
        pen.setDashPattern({on * unit, off * unit});
    }
    painter_->setPen(pen);
    // A line at device row y covers [y, y + 1), as on the retained surface: drawn through the
    // pixel centres, it stays clear of an opaque text box that ends at row y (vector output
    // would otherwise centre it on the box's edge, which then hides half of it).
    painter_->drawLine(QPointF(a.x + 0.5, a.y + 0.5), QPointF(b.x + 0.5, b.y + 0.5));
}

// The surface sets one pixel per step from a towards b, b left for the next segment, and a
// pixel (x, y) covers [x, x + 1) x [y, y + 1): a line one unit wide through the pixel centres
// covers the same. A solid line's round ends join the segments of a trace as the surface's
// pixels do; a styled line's dashes start and end where the surface's do, half a step before
// and after the centres of their first and last pixels, and its pattern runs on over the
// segments of a polyline.
void CDC::surfaceLikeLine(CPoint a, CPoint b)
{
    const long dx = static_cast<long>(b.x) - a.x, dy = static_cast<long>(b.y) - a.y;
    const long steps = std::max(std::abs(dx), std::abs(dy));
    const long styleStart = styleCounter_;
    styleCounter_ += static_cast<int>(steps);
    if (steps == 0 || rop2_ == R2_NOP)
        return;
    const QPointF from(a.x + 0.5, a.y + 0.5), step(double(dx) / steps, double(dy) / steps);
    const auto [on, off] = stylePattern(pen_.style);
    QPen pen(toColor(pen_.colour), 1.0);
    pen.setJoinStyle(Qt::RoundJoin);
    if (off == 0) {
        pen.setCapStyle(Qt::RoundCap);
        painter_->setPen(pen);
        painter_->drawLine(from, from + step * double(steps));
        return;
    }
    const QLineF line(from - step * 0.5, from + step * (double(steps) - 0.5));
    pen.setCapStyle(Qt::FlatCap);
    if (bkMode_ == OPAQUE) {
        // The gaps are drawn in the background colour, as on the surface.
        QPen gaps = pen;
        gaps.setColor(toColor(bkColour_));
        painter_->setPen(gaps);
        painter_->drawLine(line);
    }
    // The pattern counts steps; a pen one unit wide measures it along the line.
    const double stepLength = std::hypot(step.x(), step.y());
    const int period = on + off;
    pen.setDashPattern({on * stepLength, off * stepLength});
    pen.setDashOffset(static_cast<double>(styleStart % period) * stepLength);
    painter_->setPen(pen);
    painter_->drawLine(line);
}
