// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing context's state: construction on a surface or a painter, pens, brushes and
// stock objects, raster mode, and the mapping from logical to device coordinates.
#include "platform/dc.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

// Sets a context up on either an image's raw pixels or a painter, and keeps the selections and
// mapping that drawing reads. A logical point passes through window origin, scale and viewport
// origin; toDevice then adds the device offset, which LPtoDP leaves out. SelectPen, SelectBrush
// and the origin and extent setters hand back the old value so that callers can restore it. The
// shortcut flags are one object shared by all contexts.
DrawingShortcuts &drawingShortcuts()
{
    static DrawingShortcuts shortcuts;
    return shortcuts;
}

CDC::CDC(QImage *surface, SurfaceTextMemory *texts) : image_(surface), texts_(texts)
{
    deviceWidth_ = surface->width();
    deviceHeight_ = surface->height();
    dpiX_ = deviceDpiX_ = surface->logicalDpiX();
    dpiY_ = deviceDpiY_ = surface->logicalDpiY();
    // The pointer is kept for the context's whole life, so the image must outlive it and keep its
    // buffer.
    bits_ = surface->bits();
    stride_ = surface->bytesPerLine();
    // Remembered texts hold only for this very buffer and layout; kept for another, they would
    // leave out texts that it does not show.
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
    dpiX_ = deviceDpiX_ = device->logicalDpiX();
    dpiY_ = deviceDpiY_ = device->logicalDpiY();
    // Paired with restore() in the destructor, so the caller gets its transform and hints back.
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

// Only fonts return what they replace; a stock pen also resets style and width, so a caller
// wanting the old pen back reads GetPen first.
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
    // A zero extent would divide by zero below, so the mapping then only shifts.
    if (mapMode_ != MM_ANISOTROPIC || windowExt_.cx == 0 || windowExt_.cy == 0)
        return {p.x - windowOrg_.x + viewportOrg_.x, p.y - windowOrg_.y + viewportOrg_.y};
    const double sx = static_cast<double>(viewportExt_.cx) / windowExt_.cx;
    const double sy = static_cast<double>(viewportExt_.cy) / windowExt_.cy;
    // The distance from the window origin is rounded, halves away from zero: at scale 0.25, 10
    // gives 2.5 and so 3, and -10 gives -3.
    return {static_cast<int>(std::lround((p.x - windowOrg_.x) * sx)) + viewportOrg_.x,
            static_cast<int>(std::lround((p.y - windowOrg_.y) * sy)) + viewportOrg_.y};
}

CPoint CDC::DPtoLP(CPoint p) const
{
    if (mapMode_ != MM_ANISOTROPIC || viewportExt_.cx == 0 || viewportExt_.cy == 0)
        return {p.x - viewportOrg_.x + windowOrg_.x, p.y - viewportOrg_.y + windowOrg_.y};
    const double sx = static_cast<double>(windowExt_.cx) / viewportExt_.cx;
    const double sy = static_cast<double>(windowExt_.cy) / viewportExt_.cy;
    // Rounding makes this an inexact inverse: the 3 above comes back as 12, not 10.
    return {static_cast<int>(std::lround((p.x - viewportOrg_.x) * sx)) + windowOrg_.x,
            static_cast<int>(std::lround((p.y - viewportOrg_.y) * sy)) + windowOrg_.y};
}

int CDC::SetMapMode(int mode)
{
    const int old = mapMode_;
    mapMode_ = mode == MM_ANISOTROPIC ? MM_ANISOTROPIC : MM_TEXT;
    // Extents return to 1:1 but origins stay. The extent setters do nothing in MM_TEXT, so the
    // mode must be set first.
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
    // Negative extents are accepted and flip the axis; a zero in either leaves both unchanged.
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

void CDC::SetResolutionScale(double factor)
{
    // Written this way round, the test turns away NaN too.
    if (!(factor > 0))
        return;
    // Scaling starts from the device's own resolution, so calls don't compound: 0.5 twice on 96
    // dpi gives 48, not 24.
    dpiX_ = std::max(1, static_cast<int>(std::lround(deviceDpiX_ * factor)));
    dpiY_ = std::max(1, static_cast<int>(std::lround(deviceDpiY_ * factor)));
}

// Pens, brush, font, colours and raster mode stay this context's own.
void CDC::CopyDeviceSetup(const CDC &other)
{
    deviceWidth_ = other.deviceWidth_;
    deviceHeight_ = other.deviceHeight_;
    dpiX_ = other.dpiX_;
    dpiY_ = other.dpiY_;
    deviceDpiX_ = other.deviceDpiX_;
    deviceDpiY_ = other.deviceDpiY_;
    mapMode_ = other.mapMode_;
    windowOrg_ = other.windowOrg_;
    viewportOrg_ = other.viewportOrg_;
    windowExt_ = other.windowExt_;
    viewportExt_ = other.viewportExt_;
    deviceOffset_ = other.deviceOffset_;
}

void CDC::noteMeasured(const CRect &r) const
{
    CRect &m = *measured_;
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    // An empty box is replaced, not joined, or its zeros would pull in the origin: {50,60,70,80}
    // would become {0,0,70,80}.
    m = m.left < m.right && m.top < m.bottom ? CRect{std::min(m.left, r.left), std::min(m.top, r.top),
                                                     std::max(m.right, r.right), std::max(m.bottom, r.bottom)}
                                             : r;
}
