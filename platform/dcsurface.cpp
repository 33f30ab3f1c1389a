// SPDX-License-Identifier: GPL-3.0-or-later
// What drawing changes on a retained surface: the dirty rectangles, the clip columns, and
// blocks filled by raster operation (on the surface or through a painter).
#include "platform/dc.h"
#include "platform/dccommon.h"

#include <QPainter>

#include <algorithm>
#include <utility>

using dccommon::toColor;
using dccommon::toRgb;
using dccommon::unite;

// Pixel changes on the retained surface are gathered here as rectangles to repaint.
// fillDeviceRect, which PatBlt and FillSolidRect reach after mapping to device pixels, hands a
// block to the painter if there is one; otherwise it writes the pixels inside the clip columns and
// reports the changed box to markDirty. markDirty keeps one box around everything and a few parts
// that do not touch each other. An empty list of clip columns means the whole surface, so
// ClipToRedrawColumns needs a range of no width to stop drawing altogether.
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
    // mayCover looks only at coarse bands, which spares most calls the search through the texts.
    // An overdrawn text must be forgotten, or TextOut would take it as still standing and return
    // without drawing it.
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
        // Parts up to 8 pixels apart count as touching: one ending at 100 takes in one starting at
        // 108, but not one starting at 109.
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
    // All slots are taken and none is near. Growth is the area added to a part: a 10 x 10 part at
    // x = 0 united with a 10 x 10 box at x = 90 becomes 100 x 10 and grows by 900.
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
    // A part that did not grow cannot reach a new neighbour, so the parts still stand apart.
    if (dirtyParts_[into] == before)
        return;
    for (int j = 0; j < dirtyPartCount_;) {
        if (j != into && touches(dirtyParts_[into], dirtyParts_[j])) {
            dirtyParts_[into] = unite(dirtyParts_[into], dirtyParts_[j]);
            // The last part fills the freed slot, so if that was the growing part itself, its
            // index has to follow it to j. The scan then restarts, because the larger part may now
            // reach ones already passed.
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
    // The pending line box was drawn under the old columns and is reported before they change.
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

void CDC::fillDeviceRect(int x0, int y0, int x1, int y1, COLORREF colour, uint32_t rop)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    if (painter_ && measured_) {
        noteMeasured({x0, y0, x1, y1});
        return;
    }
    if (painter_) {
        const QRect r(x0, y0, x1 - x0, y1 - y0);
        if (rop == DSTINVERT || rop == PATINVERT) {
            painter_->save();
            // XOR with white inverts each colour channel. The save and restore keep this mode from
            // affecting later drawing.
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
    // Rows are clamped once for all column ranges; the row pointers below rely on it.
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
                // The same fill twice restores the pixel: 0x102030 with 0x0000ff gives 0x1020cf,
                // then 0x102030 again.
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
    // A range that misses the block gives a negative width, which fill ignores. Ranges must not
    // overlap, or an inverting operation would undo itself in the shared columns. Each range
    // reports its own box, so the gaps between them are not marked.
    for (const ColumnRange &r : clipColumns_)
        fill(std::max(x0, r.left), std::min(x1, r.right));
}

bool CDC::PatBlt(int x, int y, int width, int height, uint32_t rop)
{
    // Both corners are mapped, not the size, so blocks sharing a logical edge share the device
    // edge too.
    const CPoint a = toDevice(x, y), b = toDevice(x + width, y + height);
    fillDeviceRect(a.x, a.y, b.x, b.y, brush_, rop);
    return true;
}

void CDC::FillSolidRect(const CRect &rect, COLORREF colour)
{
    const CPoint a = toDevice(rect.left, rect.top), b = toDevice(rect.right, rect.bottom);
    fillDeviceRect(a.x, a.y, b.x, b.y, colour, PATCOPY);
}

void AddRedrawColumns(std::vector<CDC::ColumnRange> &columns, int left, int right)
{
    constexpr int kJoin = 16; // ranges this close are drawn as one
    // Only the last range is compared, so ranges must be added from left to right. After {10, 20},
    // a left of 36 extends that range and 37 starts a new one. The maximum keeps a range from
    // shrinking when the added one ends earlier.
    if (!columns.empty() && left <= columns.back().right + kJoin)
        columns.back().right = std::max(columns.back().right, right);
    else
        columns.push_back({left, right});
}

void ClipToRedrawColumns(CDC &dc, const std::vector<CDC::ColumnRange> &columns, bool on)
{
    static const CDC::ColumnRange nowhere[1] = {{0, 0}};
    if (!on)
        dc.SetClipColumns({});
    else if (columns.empty())
        dc.SetClipColumns(nowhere);
    else
        dc.SetClipColumns(columns);
}
