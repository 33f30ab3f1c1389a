// SPDX-License-Identifier: GPL-3.0-or-later
// Rubber-band selection drawn by inverting pixels through the caller's table of drawing
// operations; the caller owns the rectangle, the driver keeps nothing.
#include "driver/traxisdrv.h"

namespace {

enum : uint16_t { kOutline = 1, kArea = 2 };

// The operands are promoted to int and the result is cut back to 16 bits. It stays signed, so a
// corner left of or above the anchor gives a negative extent: Diff(10, 30) is -20.
int16_t Diff(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

bool Usable(const TraxisWindow *w) { return w && w->getDC && w->releaseDC; }

// Ends where it began, at (left, top). UPDATESELECTION relies on that pen position to go straight
// on with the new outline.
void DrawFrame(TraxisWindow *w, void *dc, const TraxisSelRect &r)
{
    w->moveTo(dc, r.left, r.top);
    w->lineTo(dc, r.right, r.top);
    w->lineTo(dc, r.right, r.bottom);
    w->lineTo(dc, r.left, r.bottom);
    w->lineTo(dc, r.left, r.top);
}

} // namespace

extern "C" {

// Inverting the same shape twice restores the pixels, so this one call both removes a shown
// selection and draws a missing one.
int16_t CLEARSELECTION(TraxisWindow *w, TraxisSelRect *rect, uint16_t mode)
{
    if (!Usable(w) || !rect)
        return 1;
    void *dc = w->getDC(w);
    const TraxisSelRect &r = *rect;
    // The low byte picks the shape, and a value other than 1 or 2 draws nothing. The high byte
    // matters only to STARTSELECTION.
    uint16_t shape = mode & 0xFF;
    if (shape == kOutline) {
        int16_t old = w->setROP2(dc, TRAXIS_R2_NOTXORPEN);
        DrawFrame(w, dc, r);
        w->setROP2(dc, old);
    } else if (shape == kArea) {
        w->patBltInvert(dc, r.left, r.top, Diff(r.right, r.left), Diff(r.bottom, r.top));
    }
    w->releaseDC(w, dc);
    return 1;
}

TraxisWindow *STARTSELECTION(TraxisWindow *w, int16_t x, int16_t y, TraxisSelRect *rect,
                             uint16_t mode)
{
    if (!rect)
        return nullptr;
    // A rectangle with some extent counts as still on screen and is inverted away before its
    // corner is overwritten.
    if (rect->left != rect->right || rect->top != rect->bottom)
        CLEARSELECTION(w, rect, mode);
    rect->right = x;
    rect->bottom = y;
    // With 1 in the high byte the old left/top anchor stays and the selection is extended to the
    // new point; otherwise it collapses to that point.
    if ((mode >> 8) == 1) {
        CLEARSELECTION(w, rect, mode);
    } else {
        rect->left = x;
        rect->top = y;
    }
    if (!w || !w->setCapture)
        return nullptr;
    return w->setCapture(w);
}

int16_t UPDATESELECTION(TraxisWindow *w, int16_t x, int16_t y, TraxisSelRect *rect,
                        uint16_t mode)
{
    if (!rect)
        return 1;
    TraxisSelRect &r = *rect;
    if (Usable(w)) {
        void *dc = w->getDC(w);
        uint16_t shape = mode & 0xFF;
        if (shape == kOutline) {
            int16_t old = w->setROP2(dc, TRAXIS_R2_NOTXORPEN);
            DrawFrame(w, dc, r);
            w->lineTo(dc, x, r.top);
            w->lineTo(dc, x, y);
            w->lineTo(dc, r.left, y);
            w->lineTo(dc, r.left, r.top);
            w->setROP2(dc, old);
        } else if (shape == kArea) {
            // The two strips between the old and the new corner.
            w->patBltInvert(dc, r.left, r.bottom, Diff(r.right, r.left), Diff(y, r.bottom));
            // From (0,0)-(10,10) to corner (15,12), the first strip covers x 0-10, y 10-12 and
            // this one x 10-15, y 0-12, so no pixel is inverted twice.
            w->patBltInvert(dc, r.right, r.top, Diff(x, r.right), Diff(y, r.top));
        }
        w->releaseDC(w, dc);
    }
    // Stored after the drawing, which needs the old corner; the next call erases from these
    // values.
    r.right = x;
    r.bottom = y;
    return 1;
}

void ENDSELECTION(TraxisWindow *w, int16_t x, int16_t y, TraxisSelRect *rect)
{
    if (rect) {
        rect->right = x;
        rect->bottom = y;
    }
    if (w && w->releaseCapture)
        w->releaseCapture();
}

} // extern "C"
