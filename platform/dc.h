// SPDX-License-Identifier: GPL-3.0-or-later
// A small drawing context in the shape of the classic GDI device context: pens of a style,
// width and colour drawn with MoveTo/LineTo, raster operations for inverting lines and blocks,
// opaque text with alignment flags, two stock fonts with their text metrics, and the MM_TEXT
// and MM_ANISOTROPIC mappings.
//
// It draws either on a QImage (a view's retained surface, rasterised here pixel by pixel so
// that drawing a path again in the background colour removes exactly what it drew) or through
// a QPainter on a printer or any other paint device. Nothing is antialiased.
#ifndef TRAXIS_PLATFORM_DC_H
#define TRAXIS_PLATFORM_DC_H

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class QPainter;
class QPaintDevice;

using COLORREF = uint32_t; // 0x00bbggrr

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xff); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xff); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xff); }

// Pen styles. Dotted and dashed lines follow the cosmetic-pen patterns: dots 3 on 3 off,
// dashes 18 on 6 off, restarting at every MoveTo.
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5 };

// Line raster operations (SetROP2).
enum : int { R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_NOTXORPEN = 10, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16 };

// Block raster operations (PatBlt).
enum : uint32_t {
    PATCOPY = 0x00F00021,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
};

// Text alignment flags: one horizontal and one vertical choice or-ed together.
enum : unsigned {
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// Stock objects this context knows.
enum : int { WHITE_BRUSH = 0, BLACK_BRUSH = 4, WHITE_PEN = 6, BLACK_PEN = 7, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12 };

enum : int { MM_TEXT = 1, MM_ANISOTROPIC = 8 };

enum : int { HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };

struct CPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const CPoint &, const CPoint &) = default;
};

struct CSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const CSize &, const CSize &) = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const CRect &, const CRect &) = default;
};

struct TEXTMETRIC {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
};

struct CPen {
    int style = PS_SOLID;
    int width = 0; // 0 and 1 draw one device pixel
    COLORREF colour = RGB(0, 0, 0);
};

// The opaque texts a retained surface shows, kept from one context on that surface to the
// next. An opaque text drawn again where it stands, in the same font and colours, sets the
// same pixels, so a context given this memory leaves it out and reports nothing drawn for it:
// unchanged readouts are then not shown anew. Any drawing over a remembered text's pixels
// forgets that text; whoever changes the surface other than through a context calls Forget.
class SurfaceTextMemory {
public:
    void Forget()
    {
        texts_.clear();
        bands_.clear();
        forgotten_ = 0;
    }
    size_t size() const { return texts_.size(); }

private:
    friend class CDC;
    struct Text {
        CRect box;  // every pixel the text set, clipped to the surface
        CRect fill; // the background box it painted, unclipped
        int left = 0;
        int baseline = 0;
        const void *glyphs = nullptr; // the font at its pixel size
        COLORREF textColour = 0;
        COLORREF bkColour = 0;
        std::string text;
    };
    // Enough for a view's labels and readout table; the oldest goes first beyond it.
    static constexpr size_t kCapacity = 128;
    std::vector<Text> texts_;
    // Per band of kBandRows surface rows, the columns left..right that remembered texts cover
    // in it: drawing that meets none of them needs no look at the texts themselves.
    static constexpr int kBandRows = 16;
    struct Band {
        int left = 0;
        int right = 0;
    };
    std::vector<Band> bands_;
    // Texts forgotten since the bands were rebuilt: until there are many, the bands may cover
    // more than the texts do, as a readout replaced where it stands covers the same again.
    size_t forgotten_ = 0;
    void note(const CRect &box);
    bool mayCover(const CRect &r) const;
    void rebuildBands();
    // The surface the texts were drawn on: another one (or the same one moved) forgets them.
    const unsigned char *bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    long stride_ = 0;
};

// Shortcuts the drawing takes that leave the pixels as the plain way would: lines clipped
// once and walked without bounds checks, opaque texts left out where they already stand,
// views redrawing only what changes, horizontal and vertical runs filled as spans, pixels
// that already hold what would be drawn left alone and not counted as drawn, and each text
// composed aside and copied only where its rows differ. Tests turn each off to compare the
// surfaces.
struct DrawingShortcuts {
    bool clippedLines = true;
    bool textMemory = true;
    bool unchangedColumns = true;
    bool spans = true;
    bool unchangedPixels = true;
    bool composedText = true;

    void Reset() { *this = DrawingShortcuts(); }
    static DrawingShortcuts None() { return {false, false, false, false, false, false}; }
};
DrawingShortcuts &drawingShortcuts();

// Where opaque texts were drawn on a retained surface (reference point and alignment), with
// the box of all that texts drawn at each place covered since the surface was cleared. A text
// drawn at such a place paints its background over the whole box, so that a shorter text, or
// its padding of blanks, covers a longer one it replaces. The surface's owner clears it with
// the surface.
class SurfaceTextPlaces {
public:
    void Clear() { places_.clear(); }
    size_t size() const { return places_.size(); }

private:
    friend class CDC;
    struct Place {
        int x = 0; // device pixels
        int y = 0;
        unsigned align = 0;
        CRect box;
    };
    static constexpr size_t kCapacity = 256; // the oldest goes first beyond it
    std::vector<Place> places_;
};

class CDC {
public:
    // Draws on `surface` (Format_RGB32 or ARGB32). Device coordinates are the image's pixels.
    // With `texts`, opaque texts already standing on the surface are left out (see above).
    explicit CDC(QImage *surface, SurfaceTextMemory *texts = nullptr);
    // Draws through `painter`, which is active on a device (a printer, a PDF writer, an image).
    // `printing` is what IsPrinting reports.
    CDC(QPainter *painter, bool printing);
    ~CDC();
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;

    bool IsPrinting() const { return printing_; }

    // Through a painter: draws in vectors the picture that a context on a retained surface
    // would leave. Lines are as wide as there, one device unit or more, so that they scale with
    // the picture and never become hairlines, and they cover the pixels the surface's stepping
    // sets; each character stands where the surface puts it. For pictures of a view.
    void SetSurfaceLikeOutput(bool on) { surfaceLike_ = on; }

    // Pens and brushes. SelectPen returns the pen it replaces.
    CPen SelectPen(const CPen &pen);
    CPen GetPen() const { return pen_; }
    COLORREF SelectBrush(COLORREF colour);
    // Fonts (ANSI_VAR_FONT, ANSI_FIXED_FONT), pens (BLACK_PEN, WHITE_PEN) and brushes
    // (BLACK_BRUSH, WHITE_BRUSH). Returns the previous stock font for fonts, else 0.
    int SelectStockObject(int object);
    int GetStockFont() const { return font_; }
    int SetROP2(int mode);
    int GetROP2() const { return rop2_; }

    // Lines: the current position moves to the end point, which LineTo does not draw.
    CPoint MoveTo(int x, int y);
    bool LineTo(int x, int y);
    CPoint GetCurrentPosition() const { return current_; }
    // A block in logical units, painted by `rop` with the selected brush.
    bool PatBlt(int x, int y, int width, int height, uint32_t rop);
    void FillSolidRect(const CRect &rect, COLORREF colour);

    // Text: drawn at the reference point given by the alignment, on an opaque background
    // box in the background colour unless the background mode is TRANSPARENT.
    bool TextOut(int x, int y, std::string_view text);
    bool TextOut(int x, int y, const char *text, int length);
    unsigned SetTextAlign(unsigned flags);
    unsigned GetTextAlign() const { return align_; }
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return textColour_; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return bkColour_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bkMode_; }
    // Metrics of the selected font, in logical units.
    bool GetTextMetrics(TEXTMETRIC &metrics) const;
    CSize GetTextExtent(std::string_view text) const;

    // Mapping from logical to device coordinates.
    int SetMapMode(int mode);
    int GetMapMode() const { return mapMode_; }
    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const { return windowOrg_; }
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return viewportOrg_; }
    CSize SetWindowExt(int cx, int cy);
    CSize GetWindowExt() const { return windowExt_; }
    CSize SetViewportExt(int cx, int cy);
    CSize GetViewportExt() const { return viewportExt_; }
    CPoint LPtoDP(CPoint p) const;
    CPoint DPtoLP(CPoint p) const;
    int GetDeviceCaps(int index) const;
    // Lays out as on a device of `factor` (above 0) times this one's resolution: LOGPIXELSX
    // and LOGPIXELSY report the scaled figures and fonts are sized for them, so that a mapping
    // set from them shrinks the whole picture, texts and all, in its proportions. For a page
    // too small for a printed picture.
    void SetResolutionScale(double factor);
    // Takes over `other`'s device size, resolution and mapping: drawing here is laid out as there.
    void CopyDeviceSetup(const CDC &other);
    // Through a painter: draws nothing while `bounds` is set, but adds to it the device box of
    // every line and block and of each text's characters (blanks at either end left out, as
    // they show nothing), to find where a drawing would go.
    void SetMeasuring(CRect *bounds) { measured_ = bounds; }

    // On a surface: opaque texts cover all that texts drawn at their place covered before.
    void SetTextPlaces(SurfaceTextPlaces *places) { places_ = places; }

    // A fixed device offset added after the mapping: a view's retained surface covers its whole
    // scroll area, so a client-area context shifts by the scroll position to land on it.
    void SetDeviceOffset(int dx, int dy) { deviceOffset_ = {dx, dy}; }

    // On a surface, drawing is limited to these device columns (sorted, apart, right exclusive)
    // while they are set; an empty set draws everywhere again. A view that knows which columns
    // of a picture change redraws only those, with the very pixels a whole redraw would give.
    struct ColumnRange {
        int left = 0;
        int right = 0;
    };
    void SetClipColumns(std::span<const ColumnRange> columns);
    std::span<const ColumnRange> GetClipColumns() const { return clipColumns_; }
    // Where a logical point lies on the surface (the device pixel drawing there would set).
    CPoint ToSurface(CPoint logical) const { return toDevice(logical.x, logical.y); }
    // Notes whether anything changes inside `rect` (device pixels) from now on; WatchHit tells.
    void SetWatchRect(const CRect &rect)
    {
        settleLine();
        watch_ = rect;
        watchHit_ = false;
    }
    bool WatchHit() const
    {
        settleLine();
        return watchHit_;
    }

    // On a surface: the device rectangle (right and bottom exclusive, inside the surface) that
    // holds every pixel changed since the context was made or ResetDirtyRect; empty when nothing
    // changed (drawing a pixel in the colour it already has changes nothing). Always empty
    // through a painter.
    CRect GetDirtyRect() const
    {
        settleLine();
        return dirty_;
    }
    // The same pixels as at most four rectangles, kept apart where the drawing lies apart: a
    // view repaints these, not all that lies between two distant places drawn into.
    std::span<const CRect> GetDirtyRects() const
    {
        settleLine();
        return {dirtyParts_.data(), static_cast<size_t>(dirtyPartCount_)};
    }
    void ResetDirtyRect()
    {
        settleLine();
        dirty_ = {};
        dirtyPartCount_ = 0;
    }

private:
    struct Glyphs;
    CPoint toDevice(int x, int y) const;
    int fontPixelSize() const;
    const Glyphs &glyphs() const;
    bool insideClipColumns(int x) const;
    void rasterLine(CPoint a, CPoint b);
    bool solidLineInside(CPoint a, CPoint b);
    void painterLine(CPoint a, CPoint b);
    void surfaceLikeLine(CPoint a, CPoint b);
    void fillDeviceRect(int x0, int y0, int x1, int y1, COLORREF colour, uint32_t rop);
    // Adds the device pixels x0..x1-1, y0..y1-1 (clipped to the surface) to the dirty rectangle.
    void markDirty(int x0, int y0, int x1, int y1) const;
    // Forgets the remembered texts whose pixels meet the device rectangle `r`.
    void forgetTextsUnder(const CRect &r) const;
    // The segments of one polyline are gathered into one small box that is marked at once:
    // a trace of many short segments then costs a few rectangles, not one per segment.
    void noteLine(int x0, int y0, int x1, int y1);
    void settleLine() const;

    QImage *image_ = nullptr;
    unsigned char *bits_ = nullptr; // the image's pixels, rows `stride_` bytes apart
    long stride_ = 0;
    QPainter *painter_ = nullptr;
    bool printing_ = false;
    bool surfaceLike_ = false;
    CRect *measured_ = nullptr;
    void noteMeasured(const CRect &r) const;
    int deviceWidth_ = 0;
    int deviceHeight_ = 0;
    int dpiX_ = 96;
    int dpiY_ = 96;
    // The device's own resolution, before SetResolutionScale.
    int deviceDpiX_ = 96;
    int deviceDpiY_ = 96;

    CPen pen_;
    COLORREF brush_ = RGB(255, 255, 255);
    int rop2_ = R2_COPYPEN;
    int font_ = ANSI_VAR_FONT;
    unsigned align_ = TA_LEFT | TA_TOP;
    COLORREF textColour_ = RGB(0, 0, 0);
    COLORREF bkColour_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    CPoint current_;
    // Position in the style pattern of the current polyline, in device pixels.
    int styleCounter_ = 0;

    int mapMode_ = MM_TEXT;
    CPoint windowOrg_;
    CPoint viewportOrg_;
    CSize windowExt_{1, 1};
    CSize viewportExt_{1, 1};
    CPoint deviceOffset_;
    // What was drawn is bookkeeping that reading it may bring up to date.
    mutable CRect dirty_;
    mutable std::array<CRect, 4> dirtyParts_{};
    mutable int dirtyPartCount_ = 0;
    mutable CRect lineBox_; // segments drawn but not yet marked; empty when none

    SurfaceTextMemory *texts_ = nullptr;
    std::vector<ColumnRange> clipColumns_;
    CRect watch_;
    mutable bool watchHit_ = false;

    SurfaceTextPlaces *places_ = nullptr;
};

// A picture redrawn only where it changed: adds the surface columns left .. right - 1
// to `columns` (kept left to right), joined with the last range where they start close to it.
void AddRedrawColumns(std::vector<CDC::ColumnRange> &columns, int left, int right);
// Limits the drawing of `dc` to `columns` (to nothing when there are none), or with `on` false
// lets it draw everywhere again.
void ClipToRedrawColumns(CDC &dc, const std::vector<CDC::ColumnRange> &columns, bool on);

// The stock fonts' families and sizes, for code that lays out text outside a CDC.
std::string StockFontFamily(int object);
// Pixel size of a stock font on a device of `dpiY` dots per inch (12 at 96 dpi).
int StockFontPixelSize(int dpiY);

#endif
