// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dc.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

CRect unite(const CRect &a, const CRect &b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

QRgb toRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

QColor toColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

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

QFont stockFont(int object, int pixelSize)
{
    QFont font(QString::fromStdString(StockFontFamily(object)));
    font.setPixelSize(pixelSize);
    font.setStyleHint(object == ANSI_FIXED_FONT ? QFont::Monospace : QFont::SansSerif);
    font.setFixedPitch(object == ANSI_FIXED_FONT);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    return font;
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

} // namespace

DrawingShortcuts &drawingShortcuts()
{
    static DrawingShortcuts shortcuts;
    return shortcuts;
}

std::string StockFontFamily(int object)
{
    return object == ANSI_FIXED_FONT ? "DejaVu Sans Mono" : "DejaVu Sans";
}

int StockFontPixelSize(int dpiY) { return std::max(1, static_cast<int>(std::lround(12.0 * dpiY / 96.0))); }

// One stock font at one pixel size, rendered glyph by glyph into monochrome masks. Text on a
// retained surface is composed from these masks, so it is crisp, quick and the same each time.
struct CDC::Glyphs {
    struct Glyph {
        int advance = -1; // measured when first asked for
        int left = 0; // mask origin relative to the pen position on the baseline
        int top = 0;
        // Size of the mask: every set pixel lies inside it.
        int width = 0;
        int height = 0;
        // Set pixels relative to the mask origin.
        std::vector<std::pair<int16_t, int16_t>> points;
        bool rendered = false;
    };
    QFont font;
    QFontMetrics fm;
    TEXTMETRIC metrics;
    mutable std::array<Glyph, 256> glyphs;

    Glyphs(int object, int pixelSize) : font(stockFont(object, pixelSize)), fm(font)
    {
        metrics.tmAscent = fm.ascent();
        metrics.tmDescent = fm.descent();
        metrics.tmHeight = fm.ascent() + fm.descent();
        metrics.tmExternalLeading = std::max(0, fm.leading());
        metrics.tmInternalLeading = std::max(0, metrics.tmHeight - pixelSize);
        metrics.tmAveCharWidth = fm.averageCharWidth();
        metrics.tmMaxCharWidth = fm.maxWidth();
    }

    // Measuring every character up front would cost more than a start-up's whole drawing.
    int advance(unsigned char c) const
    {
        int &a = glyphs[c].advance;
        if (a < 0)
            a = fm.horizontalAdvance(QChar(c < 32 ? ' ' : c));
        return a;
    }

    const Glyph &glyph(unsigned char c) const
    {
        Glyph &g = glyphs[c];
        advance(c);
        if (g.rendered || c <= 32)
            return g;
        g.rendered = true;
        const int pad = metrics.tmHeight;
        QImage img(g.advance + 2 * pad, metrics.tmHeight + 2 * pad, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::TextAntialiasing, false);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(pad, pad + metrics.tmAscent), QString(QChar(c)));
        }
        int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
        for (int y = 0; y < img.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(line[x]) >= 128) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        }
        if (x1 < 0)
            return g;
        g.left = x0 - pad;
        g.top = y0 - pad - metrics.tmAscent;
        g.width = x1 - x0 + 1;
        g.height = y1 - y0 + 1;
        for (int y = y0; y <= y1; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = x0; x <= x1; ++x)
                if (qAlpha(line[x]) >= 128)
                    g.points.emplace_back(static_cast<int16_t>(x - x0), static_cast<int16_t>(y - y0));
        }
        return g;
    }

    int extent(std::string_view text) const
    {
        int w = 0;
        for (unsigned char c : text)
            w += advance(c);
        return w;
    }

    static const Glyphs &get(int object, int pixelSize)
    {
        static std::map<std::pair<int, int>, std::unique_ptr<Glyphs>> cache;
        auto &slot = cache[{object, pixelSize}];
        if (!slot)
            slot = std::make_unique<Glyphs>(object, pixelSize);
        return *slot;
    }
};

CDC::CDC(QImage *surface, SurfaceTextMemory *texts) : image_(surface), texts_(texts)
{
    deviceWidth_ = surface->width();
    deviceHeight_ = surface->height();
    dpiX_ = surface->logicalDpiX();
    dpiY_ = surface->logicalDpiY();
    bits_ = surface->bits();
    stride_ = surface->bytesPerLine();
    if (texts && (texts->bits_ != bits_ || texts->width_ != deviceWidth_ || texts->height_ != deviceHeight_ ||
                  texts->stride_ != stride_)) {
        texts->Forget();
        texts->bits_ = bits_;
        texts->width_ = deviceWidth_;
        texts->height_ = deviceHeight_;
        texts->stride_ = stride_;
    }
}

CDC::CDC(QPainter *painter, bool printing) : painter_(painter), printing_(printing)
{
    QPaintDevice *device = painter->device();
    deviceWidth_ = device->width();
    deviceHeight_ = device->height();
    dpiX_ = device->logicalDpiX();
    dpiY_ = device->logicalDpiY();
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, false);
}

CDC::~CDC()
{
    settleLine();
    if (painter_)
        painter_->restore();
}

CPen CDC::SelectPen(const CPen &pen) { return std::exchange(pen_, pen); }

COLORREF CDC::SelectBrush(COLORREF colour) { return std::exchange(brush_, colour); }

int CDC::SelectStockObject(int object)
{
    switch (object) {
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT: return std::exchange(font_, object);
    case WHITE_PEN: pen_ = CPen{PS_SOLID, 0, RGB(255, 255, 255)}; return 0;
    case BLACK_PEN: pen_ = CPen{PS_SOLID, 0, RGB(0, 0, 0)}; return 0;
    case WHITE_BRUSH: brush_ = RGB(255, 255, 255); return 0;
    case BLACK_BRUSH: brush_ = RGB(0, 0, 0); return 0;
    default: return 0;
    }
}

int CDC::SetROP2(int mode) { return std::exchange(rop2_, mode); }

CPoint CDC::toDevice(int x, int y) const
{
    if (mapMode_ != MM_ANISOTROPIC)
        return {x - windowOrg_.x + viewportOrg_.x + deviceOffset_.x, y - windowOrg_.y + viewportOrg_.y + deviceOffset_.y};
    CPoint d = LPtoDP({x, y});
    return {d.x + deviceOffset_.x, d.y + deviceOffset_.y};
}

CPoint CDC::LPtoDP(CPoint p) const
{
    if (mapMode_ != MM_ANISOTROPIC || windowExt_.cx == 0 || windowExt_.cy == 0)
        return {p.x - windowOrg_.x + viewportOrg_.x, p.y - windowOrg_.y + viewportOrg_.y};
    const double sx = static_cast<double>(viewportExt_.cx) / windowExt_.cx;
    const double sy = static_cast<double>(viewportExt_.cy) / windowExt_.cy;
    return {static_cast<int>(std::lround((p.x - windowOrg_.x) * sx)) + viewportOrg_.x,
            static_cast<int>(std::lround((p.y - windowOrg_.y) * sy)) + viewportOrg_.y};
}

CPoint CDC::DPtoLP(CPoint p) const
{
    if (mapMode_ != MM_ANISOTROPIC || viewportExt_.cx == 0 || viewportExt_.cy == 0)
        return {p.x - viewportOrg_.x + windowOrg_.x, p.y - viewportOrg_.y + windowOrg_.y};
    const double sx = static_cast<double>(windowExt_.cx) / viewportExt_.cx;
    const double sy = static_cast<double>(windowExt_.cy) / viewportExt_.cy;
    return {static_cast<int>(std::lround((p.x - viewportOrg_.x) * sx)) + windowOrg_.x,
            static_cast<int>(std::lround((p.y - viewportOrg_.y) * sy)) + windowOrg_.y};
}

int CDC::SetMapMode(int mode)
{
    const int old = mapMode_;
    mapMode_ = mode == MM_ANISOTROPIC ? MM_ANISOTROPIC : MM_TEXT;
    if (mapMode_ == MM_TEXT) {
        windowExt_ = {1, 1};
        viewportExt_ = {1, 1};
    }
    return old;
}

CPoint CDC::SetWindowOrg(int x, int y) { return std::exchange(windowOrg_, CPoint{x, y}); }
CPoint CDC::SetViewportOrg(int x, int y) { return std::exchange(viewportOrg_, CPoint{x, y}); }

CSize CDC::SetWindowExt(int cx, int cy)
{
    const CSize old = windowExt_;
    if (mapMode_ == MM_ANISOTROPIC && cx != 0 && cy != 0)
        windowExt_ = {cx, cy};
    return old;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    const CSize old = viewportExt_;
    if (mapMode_ == MM_ANISOTROPIC && cx != 0 && cy != 0)
        viewportExt_ = {cx, cy};
    return old;
}

int CDC::GetDeviceCaps(int index) const
{
    switch (index) {
    case HORZRES: return deviceWidth_;
    case VERTRES: return deviceHeight_;
    case LOGPIXELSX: return dpiX_;
    case LOGPIXELSY: return dpiY_;
    default: return 0;
    }
}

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

void CDC::markDirty(int x0, int y0, int x1, int y1) const
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, deviceWidth_);
    y1 = std::min(y1, deviceHeight_);
    if (x0 >= x1 || y0 >= y1)
        return;
    const CRect r{x0, y0, x1, y1};
    if (r.left < watch_.right && watch_.left < r.right && r.top < watch_.bottom && watch_.top < r.bottom)
        watchHit_ = true;
    if (texts_ && !texts_->texts_.empty() && texts_->mayCover(r))
        forgetTextsUnder(r);
    if (dirtyPartCount_ == 0) {
        dirty_ = dirtyParts_[0] = r;
        dirtyPartCount_ = 1;
        return;
    }
    dirty_ = unite(dirty_, r);
    // Into a part it touches (growing parts swallow the parts they reach), else a new part,
    // else into the part that grows least.
    auto touches = [](const CRect &a, const CRect &b) {
        constexpr int kNear = 8;
        return a.left <= b.right + kNear && b.left <= a.right + kNear && a.top <= b.bottom + kNear &&
               b.top <= a.bottom + kNear;
    };
    int into = -1;
    for (int i = 0; i < dirtyPartCount_ && into < 0; ++i)
        if (touches(dirtyParts_[i], r))
            into = i;
    if (into < 0 && dirtyPartCount_ < static_cast<int>(dirtyParts_.size())) {
        dirtyParts_[dirtyPartCount_++] = r;
        return;
    }
    if (into < 0) {
        long best = -1;
        for (int i = 0; i < dirtyPartCount_; ++i) {
            const CRect u = unite(dirtyParts_[i], r);
            const long growth = static_cast<long>(u.Width()) * u.Height() -
                                static_cast<long>(dirtyParts_[i].Width()) * dirtyParts_[i].Height();
            if (best < 0 || growth < best) {
                best = growth;
                into = i;
            }
        }
    }
    const CRect before = dirtyParts_[into];
    dirtyParts_[into] = unite(before, r);
    if (dirtyParts_[into] == before)
        return;
    for (int j = 0; j < dirtyPartCount_;) {
        if (j != into && touches(dirtyParts_[into], dirtyParts_[j])) {
            dirtyParts_[into] = unite(dirtyParts_[into], dirtyParts_[j]);
            dirtyParts_[j] = dirtyParts_[--dirtyPartCount_];
            if (into == dirtyPartCount_)
                into = j;
            j = 0;
            continue;
        }
        ++j;
    }
}

void CDC::SetClipColumns(std::span<const ColumnRange> columns)
{
    settleLine();
    clipColumns_.assign(columns.begin(), columns.end());
}

bool CDC::insideClipColumns(int x) const
{
    if (clipColumns_.empty())
        return true;
    return std::any_of(clipColumns_.begin(), clipColumns_.end(),
                       [x](const ColumnRange &r) { return r.left <= x && x < r.right; });
}

void CDC::forgetTextsUnder(const CRect &r) const
{
    auto &texts = texts_->texts_;
    if (std::erase_if(texts, [&r](const SurfaceTextMemory::Text &t) {
            return r.left < t.box.right && t.box.left < r.right && r.top < t.box.bottom && t.box.top < r.bottom;
        }))
        texts_->rebuildBands();
}

void SurfaceTextMemory::note(const CRect &box)
{
    // Boxes lie inside the surface (top >= 0).
    const size_t last = static_cast<size_t>((box.bottom - 1) / kBandRows);
    if (bands_.size() <= last)
        bands_.resize(last + 1);
    for (size_t b = static_cast<size_t>(box.top / kBandRows); b <= last; ++b) {
        Band &band = bands_[b];
        if (band.left >= band.right)
            band = {box.left, box.right};
        else
            band = {std::min(band.left, box.left), std::max(band.right, box.right)};
    }
}

bool SurfaceTextMemory::mayCover(const CRect &r) const
{
    const int first = std::max(r.top, 0) / kBandRows;
    const int last = std::min((r.bottom - 1) / kBandRows, static_cast<int>(bands_.size()) - 1);
    for (int b = first; b <= last; ++b)
        if (bands_[static_cast<size_t>(b)].left < r.right && r.left < bands_[static_cast<size_t>(b)].right)
            return true;
    return false;
}

void SurfaceTextMemory::rebuildBands()
{
    bands_.clear();
    for (const Text &t : texts_)
        note(t.box);
}

namespace {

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

// Bresenham from a towards b; b itself is left for the next segment, so the joints of a
// polyline are touched once and an inverting pen stays reversible. The line is clipped once
// against the surface (and the clip columns): the steps inside are found from the stepping's
// closed form, and only those are walked, with no bounds checks. A pixel that already holds
// what the pen would leave is not written and does not count as drawn.
void CDC::rasterLine(CPoint a, CPoint b)
{
    if (pen_.style == PS_SOLID && rop2_ == R2_COPYPEN && solidLineInside(a, b))
        return;
    const auto [on, off] = stylePattern(pen_.style);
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
        } else {
            stepThrough([&](long k) {
                const bool inDash = period == 1 || ((styleStart + k) % period) < on;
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
    QRgb *px = reinterpret_cast<QRgb *>(bits_ + static_cast<long>(a.y) * stride_) + a.x;
    int x = a.x, y = a.y;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // the first and last pixel changed
    const bool skipSame = drawingShortcuts().unchangedPixels;
    auto put = [&] {
        if (skipSame && *px == colour)
            return;
        *px = colour;
        if (x1 < 0) {
            x0 = x;
            y0 = y;
        }
        x1 = x;
        y1 = y;
    };
    int err = steps / 2;
    if (dx > dy) {
        for (int k = 0; k < steps; ++k) {
            put();
            px += sx;
            x += sx;
            err -= dy;
            if (err < 0) {
                err += dx;
                px += sy * rowStep;
                y += sy;
            }
        }
    } else {
        for (int k = 0; k < steps; ++k) {
            put();
            px += sy * rowStep;
            y += sy;
            err -= dx;
            if (err < 0) {
                err += dy;
                px += sx;
                x += sx;
            }
        }
    }
    if (x1 >= 0)
        noteLine(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
    return true;
}

void CDC::painterLine(CPoint a, CPoint b)
{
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

void CDC::fillDeviceRect(int x0, int y0, int x1, int y1, COLORREF colour, uint32_t rop)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    if (painter_) {
        const QRect r(x0, y0, x1 - x0, y1 - y0);
        if (rop == DSTINVERT || rop == PATINVERT) {
            painter_->save();
            painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter_->fillRect(r, rop == DSTINVERT ? QColor(Qt::white) : toColor(colour));
            painter_->restore();
        } else {
            painter_->fillRect(r, rop == BLACKNESS ? QColor(Qt::black)
                                  : rop == WHITENESS ? QColor(Qt::white)
                                                     : toColor(colour));
        }
        return;
    }
    y0 = std::clamp(y0, 0, deviceHeight_);
    y1 = std::clamp(y1, 0, deviceHeight_);
    if (y0 >= y1)
        return;
    const QRgb c = toRgb(colour) & 0x00ffffffu;
    auto fill = [&](int from, int to) {
        from = std::clamp(from, 0, deviceWidth_);
        to = std::clamp(to, 0, deviceWidth_);
        const int n = to - from;
        if (n <= 0)
            return;
        // Only what changes counts as drawn: a block painted again over itself costs no repaint.
        int changedTop = -1, changedBottom = -1, changedLeft = n, changedRight = -1;
        const bool skipSame = drawingShortcuts().unchangedPixels;
        for (int y = y0; y < y1; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(bits_ + y * stride_) + from;
            int first = -1, last = -1;
            auto put = [&](int x, QRgb v) {
                if (!skipSame || line[x] != v) {
                    line[x] = v;
                    last = x;
                    if (first < 0)
                        first = x;
                }
            };
            switch (rop) {
            case DSTINVERT:
                for (int x = 0; x < n; ++x)
                    put(x, 0xff000000u | (~line[x] & 0x00ffffffu));
                break;
            case PATINVERT:
                for (int x = 0; x < n; ++x)
                    put(x, 0xff000000u | ((line[x] ^ c) & 0x00ffffffu));
                break;
            default: {
                const QRgb v = rop == BLACKNESS ? 0xff000000u : rop == WHITENESS ? 0xffffffffu : 0xff000000u | c;
                for (int x = 0; x < n; ++x)
                    put(x, v);
                break;
            }
            }
            if (first >= 0) {
                if (changedTop < 0)
                    changedTop = y;
                changedBottom = y + 1;
                changedLeft = std::min(changedLeft, first);
                changedRight = std::max(changedRight, last + 1);
            }
        }
        if (changedTop >= 0)
            markDirty(from + changedLeft, changedTop, from + changedRight, changedBottom);
    };
    if (clipColumns_.empty()) {
        fill(x0, x1);
        return;
    }
    for (const ColumnRange &r : clipColumns_)
        fill(std::max(x0, r.left), std::min(x1, r.right));
}

bool CDC::PatBlt(int x, int y, int width, int height, uint32_t rop)
{
    const CPoint a = toDevice(x, y), b = toDevice(x + width, y + height);
    fillDeviceRect(a.x, a.y, b.x, b.y, brush_, rop);
    return true;
}

void CDC::FillSolidRect(const CRect &rect, COLORREF colour)
{
    const CPoint a = toDevice(rect.left, rect.top), b = toDevice(rect.right, rect.bottom);
    fillDeviceRect(a.x, a.y, b.x, b.y, colour, PATCOPY);
}

unsigned CDC::SetTextAlign(unsigned flags) { return std::exchange(align_, flags); }
COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(textColour_, colour); }
COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(bkColour_, colour); }

int CDC::SetBkMode(int mode) { return std::exchange(bkMode_, mode == TRANSPARENT ? TRANSPARENT : OPAQUE); }

int CDC::fontPixelSize() const { return StockFontPixelSize(dpiY_); }

const CDC::Glyphs &CDC::glyphs() const { return Glyphs::get(font_, fontPixelSize()); }

bool CDC::GetTextMetrics(TEXTMETRIC &m) const
{
    m = glyphs().metrics;
    // Device pixels to logical units.
    if (mapMode_ == MM_ANISOTROPIC) {
        const double sx = std::abs(static_cast<double>(windowExt_.cx) / viewportExt_.cx);
        const double sy = std::abs(static_cast<double>(windowExt_.cy) / viewportExt_.cy);
        auto y = [sy](int v) { return static_cast<int>(std::lround(v * sy)); };
        auto x = [sx](int v) { return static_cast<int>(std::lround(v * sx)); };
        m.tmHeight = y(m.tmHeight);
        m.tmAscent = y(m.tmAscent);
        m.tmDescent = y(m.tmDescent);
        m.tmInternalLeading = y(m.tmInternalLeading);
        m.tmExternalLeading = y(m.tmExternalLeading);
        m.tmAveCharWidth = x(m.tmAveCharWidth);
        m.tmMaxCharWidth = x(m.tmMaxCharWidth);
    }
    return true;
}

CSize CDC::GetTextExtent(std::string_view text) const
{
    const Glyphs &g = glyphs();
    CSize s{g.extent(text), g.metrics.tmHeight};
    if (mapMode_ == MM_ANISOTROPIC) {
        s.cx = static_cast<int>(std::lround(s.cx * std::abs(static_cast<double>(windowExt_.cx) / viewportExt_.cx)));
        s.cy = static_cast<int>(std::lround(s.cy * std::abs(static_cast<double>(windowExt_.cy) / viewportExt_.cy)));
    }
    return s;
}

bool CDC::TextOut(int x, int y, const char *text, int length)
{
    if (!text || length <= 0)
        return true;
    return TextOut(x, y, std::string_view(text, static_cast<size_t>(length)));
}

bool CDC::TextOut(int x, int y, std::string_view text)
{
    const Glyphs &g = glyphs();
    const TEXTMETRIC &m = g.metrics;
    const int width = g.extent(text);
    const CPoint ref = toDevice(x, y);
    int left = ref.x;
    switch (align_ & TA_CENTER) {
    case TA_RIGHT: left -= width; break;
    case TA_CENTER: left -= width / 2; break;
    default: break;
    }
    int baseline = ref.y + m.tmAscent;
    if ((align_ & TA_BASELINE) == TA_BASELINE)
        baseline = ref.y;
    else if (align_ & TA_BOTTOM)
        baseline = ref.y - m.tmDescent;
    const int top = baseline - m.tmAscent;

    if (painter_) {
        if (bkMode_ == OPAQUE)
            painter_->fillRect(QRect(left, top, width, m.tmHeight), toColor(bkColour_));
        painter_->setFont(g.font);
        painter_->setPen(toColor(textColour_));
        painter_->drawText(QPoint(left, baseline), QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
        return true;
    }
    settleLine(); // a line just drawn over a remembered text forgets it first
    // An opaque text standing there already, identical, would set the same pixels again.
    const bool remember = texts_ && bkMode_ == OPAQUE && clipColumns_.empty() && drawingShortcuts().textMemory;
    auto same = [&](const SurfaceTextMemory::Text &t) {
        return t.left == left && t.baseline == baseline && t.glyphs == &g && t.textColour == textColour_ &&
               t.bkColour == bkColour_ && t.text == text;
    };
    if (remember && std::any_of(texts_->texts_.begin(), texts_->texts_.end(), same))
        return true;
    CRect box{left, top, left + width, top + m.tmHeight};
    if (places_ && bkMode_ == OPAQUE) {
        auto &places = places_->places_;
        const unsigned align = align_ & (TA_CENTER | TA_BASELINE);
        auto place = std::find_if(places.begin(), places.end(), [&](const SurfaceTextPlaces::Place &p) {
            return p.x == ref.x && p.y == ref.y && p.align == align;
        });
        if (place != places.end()) {
            box = place->box = unite(place->box, box);
        } else {
            if (places.size() >= SurfaceTextPlaces::kCapacity)
                places.erase(places.begin());
            places.push_back({ref.x, ref.y, align, box});
        }
    }
    if (bkMode_ == OPAQUE)
        fillDeviceRect(box.left, box.top, box.right, box.bottom, bkColour_, PATCOPY);
    const QRgb colour = 0xff000000u | toRgb(textColour_);
    const bool skipSame = drawingShortcuts().unchangedPixels;
    int penX = left;
    for (unsigned char c : text) {
        const auto &glyph = g.glyph(c);
        const int ox = penX + glyph.left, oy = baseline + glyph.top;
        if (!glyph.points.empty())
            box = unite(box, {ox, oy, ox + glyph.width, oy + glyph.height});
        bool changed = false;
        for (const auto &[dx, dy] : glyph.points) {
            const int x = ox + dx, y = oy + dy;
            if (x >= 0 && y >= 0 && x < deviceWidth_ && y < deviceHeight_ && insideClipColumns(x)) {
                QRgb &px = reinterpret_cast<QRgb *>(bits_ + y * stride_)[x];
                if (!skipSame || px != colour) {
                    px = colour;
                    changed = true;
                }
            }
        }
        if (changed)
            markDirty(ox, oy, ox + glyph.width, oy + glyph.height);
        penX += glyph.advance;
    }
    box = {std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, deviceWidth_),
           std::min(box.bottom, deviceHeight_)};
    if (remember && width > 0 && box.left < box.right && box.top < box.bottom) {
        auto &texts = texts_->texts_;
        const bool full = texts.size() >= SurfaceTextMemory::kCapacity;
        if (full)
            texts.erase(texts.begin());
        texts.push_back({box, left, baseline, &g, textColour_, bkColour_, std::string(text)});
        if (full)
            texts_->rebuildBands();
        else
            texts_->note(box);
    }
    return true;
}
