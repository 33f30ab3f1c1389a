// SPDX-License-Identifier: GPL-3.0-or-later
// Text: the stock fonts rendered into glyph masks, metrics and extents, opaque and
// transparent TextOut, and the memory of texts standing on a retained surface.
#include "platform/dc.h"
#include "platform/dccommon.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

using dccommon::toColor;
using dccommon::toRgb;
using dccommon::unite;

namespace {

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

// Copies the device box `area` (inside the surface) from `buffer`, which holds it row by row,
// onto the surface rows at `bits`, inside `columns` (everywhere when there are none). With
// `skipSame` only the rows (of each column range) that differ are written and counted; the
// box of those counted is returned (empty when none).
CRect copyChangedRows(const QRgb *buffer, const CRect &area, unsigned char *bits, long stride,
                      std::span<const CDC::ColumnRange> columns, bool skipSame)
{
    const CDC::ColumnRange whole[1] = {{area.left, area.right}};
    if (columns.empty())
        columns = whole;
    const int bw = area.Width();
    CRect changed;
    bool any = false;
    for (int y = area.top; y < area.bottom; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(bits + y * stride);
        const QRgb *row = buffer + static_cast<ptrdiff_t>(y - area.top) * bw;
        for (const CDC::ColumnRange &r : columns) {
            const int x0 = std::max(r.left, area.left), x1 = std::min(r.right, area.right);
            if (x0 >= x1)
                continue;
            const size_t bytes = static_cast<size_t>(x1 - x0) * sizeof(QRgb);
            if (skipSame && std::memcmp(line + x0, row + (x0 - area.left), bytes) == 0)
                continue;
            std::memcpy(line + x0, row + (x0 - area.left), bytes);
            const CRect span{x0, y, x1, y + 1};
            changed = any ? unite(changed, span) : span;
            any = true;
        }
    }
    return changed;
}

} // namespace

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
    // The advances again, packed: measuring a text reads a few cache lines, not one a glyph.
    mutable std::array<int, 256> advances;

    Glyphs(int object, int pixelSize) : font(stockFont(object, pixelSize)), fm(font)
    {
        metrics.tmAscent = fm.ascent();
        metrics.tmDescent = fm.descent();
        metrics.tmHeight = fm.ascent() + fm.descent();
        metrics.tmExternalLeading = std::max(0, fm.leading());
        metrics.tmInternalLeading = std::max(0, metrics.tmHeight - pixelSize);
        metrics.tmAveCharWidth = fm.averageCharWidth();
        metrics.tmMaxCharWidth = fm.maxWidth();
        advances.fill(-1);
    }

    // Measuring every character up front would cost more than a start-up's whole drawing.
    int advance(unsigned char c) const
    {
        int &a = advances[c];
        if (a < 0)
            a = glyphs[c].advance = fm.horizontalAdvance(QChar(c < 32 ? ' ' : c));
        return a;
    }

    const Glyph &glyph(unsigned char c) const
    {
        const Glyph &g = glyphs[c];
        if (g.advance >= 0 && (g.rendered || c <= 32))
            return g;
        return render(c);
    }

    // Measures and renders `c` the first time it is asked for.
    const Glyph &render(unsigned char c) const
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

    // Sets the points of `text`'s glyphs (pen from `left` on `baseline`, device pixels) to
    // `colour` in `buffer`, which holds the device box `area` row by row. A glyph wholly inside
    // the box, as nearly all are, is stamped without a check per point.
    void stamp(std::string_view text, int left, int baseline, QRgb colour, const CRect &area, QRgb *buffer) const
    {
        const int bw = area.Width(), bh = area.Height();
        int penX = left;
        for (unsigned char c : text) {
            const Glyph &gl = glyph(c);
            const int ox = penX + gl.left - area.left, oy = baseline + gl.top - area.top;
            penX += gl.advance;
            if (gl.points.empty() || ox >= bw || oy >= bh || ox + gl.width <= 0 || oy + gl.height <= 0)
                continue;
            if (ox >= 0 && oy >= 0 && ox + gl.width <= bw && oy + gl.height <= bh) {
                QRgb *origin = buffer + static_cast<ptrdiff_t>(oy) * bw + ox;
                for (const auto &[dx, dy] : gl.points)
                    origin[static_cast<ptrdiff_t>(dy) * bw + dx] = colour;
                continue;
            }
            for (const auto &[dx, dy] : gl.points) {
                const int x = ox + dx, y = oy + dy;
                if (x >= 0 && y >= 0 && x < bw && y < bh)
                    buffer[static_cast<ptrdiff_t>(y) * bw + x] = colour;
            }
        }
    }

    // Where `now` drawn with its pen from `left` may set other pixels than `before` drawn from
    // there: the device columns left .. right - 1 of the characters that differ, with their
    // ink, or of all from the first that differs when those after them would move. Left and
    // right are equal when the texts are the same.
    std::pair<int, int> changedColumns(std::string_view before, std::string_view now, int left) const
    {
        size_t same = 0;
        while (same < before.size() && same < now.size() && before[same] == now[same])
            ++same;
        size_t tail = 0;
        while (tail < before.size() - same && tail < now.size() - same &&
               before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        std::string_view was = before.substr(same, before.size() - same - tail);
        std::string_view is = now.substr(same, now.size() - same - tail);
        if (extent(was) != extent(is)) {
            was = before.substr(same);
            is = now.substr(same);
        }
        const int start = left + extent(now.substr(0, same));
        int x0 = start, x1 = start + std::max(extent(was), extent(is));
        for (std::string_view part : {was, is}) {
            int pen = start;
            for (unsigned char c : part) {
                const Glyph &gl = glyph(c);
                if (!gl.points.empty()) {
                    x0 = std::min(x0, pen + gl.left);
                    x1 = std::max(x1, pen + gl.left + gl.width);
                }
                pen += gl.advance;
            }
        }
        return {x0, x1};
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

void CDC::forgetTextsUnder(const CRect &r) const
{
    auto &texts = texts_->texts_;
    const size_t gone = std::erase_if(texts, [&r](const SurfaceTextMemory::Text &t) {
        return r.left < t.box.right && t.box.left < r.right && r.top < t.box.bottom && t.box.top < r.bottom;
    });
    // The bands only tell where to look, so they may cover texts gone for a while.
    texts_->forgotten_ += gone;
    if (gone && (texts.empty() || texts_->forgotten_ > texts.size()))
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
    // Emptied in place: a readout replaced at every sweep rebuilds them each time.
    std::fill(bands_.begin(), bands_.end(), Band{});
    forgotten_ = 0;
    for (const Text &t : texts_)
        note(t.box);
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

    if (painter_ && measured_) {
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return true;
        const size_t last = text.find_last_not_of(' ');
        const int inkLeft = left + g.extent(text.substr(0, first));
        noteMeasured({inkLeft, top, inkLeft + g.extent(text.substr(first, last + 1 - first)), top + m.tmHeight});
        return true;
    }
    if (painter_) {
        if (bkMode_ == OPAQUE)
            painter_->fillRect(QRect(left, top, width, m.tmHeight), toColor(bkColour_));
        painter_->setFont(g.font);
        painter_->setPen(toColor(textColour_));
        if (!surfaceLike_) {
            painter_->drawText(QPoint(left, baseline), QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
            return true;
        }
        // Each character at the pen position the surface gives it: laid out by the device, or
        // by whatever shows the picture later, a line would drift from the surface's by a pixel
        // every few characters.
        int penX = left;
        for (unsigned char c : text) {
            if (c > 32)
                painter_->drawText(QPoint(penX, baseline), QString(QChar(c)));
            penX += g.advance(c);
        }
        return true;
    }
    settleLine(); // a line just drawn over a remembered text forgets it first
    // An opaque text standing there already, identical, would set the same pixels again. One
    // that differs, drawn from the same pen position, is what the pixels show now.
    const bool remember = texts_ && bkMode_ == OPAQUE && clipColumns_.empty() && drawingShortcuts().textMemory;
    const SurfaceTextMemory::Text *before = nullptr;
    if (remember)
        for (const SurfaceTextMemory::Text &t : texts_->texts_) {
            if (t.left != left || t.baseline != baseline || t.glyphs != &g || t.textColour != textColour_ ||
                t.bkColour != bkColour_)
                continue;
            if (t.text == text)
                return true;
            before = &t;
        }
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
    const CRect fill = box;
    int penX = left;
    for (unsigned char c : text) {
        const auto &glyph = g.glyph(c);
        if (!glyph.points.empty()) {
            const int ox = penX + glyph.left, oy = baseline + glyph.top;
            box = unite(box, {ox, oy, ox + glyph.width, oy + glyph.height});
        }
        penX += glyph.advance;
    }
    const CRect area{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, deviceWidth_),
                     std::min(box.bottom, deviceHeight_)};
    if (area.left >= area.right || area.top >= area.bottom)
        return true;
    // Over a remembered text with the same background box and ink box, only the columns of
    // the characters that differ can change: the rest would be set as they are.
    CRect part = area;
    if (before && before->fill == fill && before->box == area && drawingShortcuts().composedText) {
        const auto [x0, x1] = g.changedColumns(before->text, text, left);
        part.left = std::max(area.left, x0);
        part.right = std::min(area.right, x1);
    }
    // Every remembered text under this one goes, even where the pixels come out as they were:
    // a text drawn at its place may have widened the place's box, which that text drawn again
    // would then fill.
    if (texts_ && !texts_->texts_.empty() && texts_->mayCover(area))
        forgetTextsUnder(area);
    const QRgb colour = 0xff000000u | toRgb(textColour_);
    const bool skipSame = drawingShortcuts().unchangedPixels;
    if (drawingShortcuts().composedText && part.left < part.right) {
        // The text is composed in a buffer of the part of its box that may change (background,
        // then the glyphs' points set without checks), and only the rows where that differs
        // from the surface are copied: the pixels are those of filling the box and setting the
        // points on the surface, and one rectangle holds all that changed.
        thread_local std::vector<QRgb> scratch;
        const size_t bw = static_cast<size_t>(part.Width());
        scratch.resize(bw * static_cast<size_t>(part.Height()));
        QRgb *buffer = scratch.data();
        const CRect filled = bkMode_ == OPAQUE ? CRect{std::max(fill.left, part.left), std::max(fill.top, part.top),
                                                       std::min(fill.right, part.right), std::min(fill.bottom, part.bottom)}
                                               : CRect{};
        if (filled != part)
            for (int y = part.top; y < part.bottom; ++y)
                std::memcpy(buffer + static_cast<size_t>(y - part.top) * bw,
                            reinterpret_cast<const QRgb *>(bits_ + y * stride_) + part.left, bw * sizeof(QRgb));
        if (filled.left < filled.right && filled.top < filled.bottom) {
            const QRgb bk = 0xff000000u | toRgb(bkColour_);
            // One row filled, the others copied from it (the copy is the quicker loop).
            QRgb *first = buffer + static_cast<size_t>(filled.top - part.top) * bw + (filled.left - part.left);
            std::fill(first, first + filled.Width(), bk);
            for (int y = filled.top + 1; y < filled.bottom; ++y)
                std::memcpy(first + static_cast<size_t>(y - filled.top) * bw, first,
                            static_cast<size_t>(filled.Width()) * sizeof(QRgb));
        }
        g.stamp(text, left, baseline, colour, part, buffer);
        const CRect changed = copyChangedRows(buffer, part, bits_, stride_, clipColumns_, skipSame);
        // The remembered texts under all of it are forgotten already: no second look for them.
        SurfaceTextMemory *const memory = std::exchange(texts_, nullptr);
        markDirty(changed.left, changed.top, changed.right, changed.bottom);
        texts_ = memory;
    } else if (!drawingShortcuts().composedText) {
        if (bkMode_ == OPAQUE)
            fillDeviceRect(fill.left, fill.top, fill.right, fill.bottom, bkColour_, PATCOPY);
        penX = left;
        for (unsigned char c : text) {
            const auto &glyph = g.glyph(c);
            const int ox = penX + glyph.left, oy = baseline + glyph.top;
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
    }
    if (remember && width > 0) {
        auto &texts = texts_->texts_;
        const bool full = texts.size() >= SurfaceTextMemory::kCapacity;
        if (full)
            texts.erase(texts.begin());
        texts.push_back({area, fill, left, baseline, &g, textColour_, bkColour_, std::string(text)});
        if (full)
            texts_->rebuildBands();
        else
            texts_->note(area);
    }
    return true;
}
