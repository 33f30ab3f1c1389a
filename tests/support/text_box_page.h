// SPDX-License-Identifier: GPL-3.0-or-later
// A page that records where the texts printed on it stand, and the check that none of them
// runs off the page or lies under another's opaque box.
#ifndef TRAXIS_TESTS_SUPPORT_TEXT_BOX_PAGE_H
#define TRAXIS_TESTS_SUPPORT_TEXT_BOX_PAGE_H

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

// A page that keeps, for every text drawn on it, the opaque box drawn under it just before.
class TextBoxPage : public QPaintDevice {
public:
    struct Box {
        QRectF rect; // the opaque box, blanks included
        QString text;
        QFont font;
        // The part of the box that shows something: the box less its leading and trailing blanks.
        QRectF Ink() const
        {
            const QFontMetricsF fm(font);
            const QString trimmed = text.trimmed();
            if (trimmed.isEmpty())
                return {};
            const qreal lead = fm.horizontalAdvance(text.left(text.indexOf(trimmed.front())));
            return QRectF(rect.left() + lead, rect.top(), fm.horizontalAdvance(trimmed), rect.height());
        }
    };
    TextBoxPage(QSize size, int dpi) : engine_(this), size_(size), dpi_(dpi) {}
    QPaintEngine *paintEngine() const override { return &engine_; }
    std::vector<Box> boxes;
    QRectF lastFill;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / (10 * dpi_);
        case PdmHeightMM: return size_.height() * 254 / (10 * dpi_);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi_;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextBoxPage *page) : QPaintEngine(AllFeatures), page_(page) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawRects(const QRectF *rects, int count) override
        {
            if (count > 0)
                page_->lastFill = rects[count - 1];
        }
        void drawRects(const QRect *rects, int count) override
        {
            if (count > 0)
                page_->lastFill = QRectF(rects[count - 1]);
        }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            page_->boxes.push_back({page_->lastFill, item.text(), item.font()});
        }
        Type type() const override { return User; }

    private:
        TextBoxPage *page_;
    };
    mutable Engine engine_;
    QSize size_;
    int dpi_;
};

// What every text shows lies on the page, and no text's opaque box covers what another shows.
inline void ExpectTextsOnThePageAndUncovered(const TextBoxPage &page)
{
    ASSERT_GT(page.boxes.size(), 30u);
    const QRectF sheet(0, 0, page.width(), page.height());
    for (size_t i = 0; i < page.boxes.size(); ++i) {
        const TextBoxPage::Box &a = page.boxes[i];
        if (!a.text.trimmed().isEmpty()) {
            EXPECT_TRUE(sheet.contains(a.Ink())) << '"' << a.text.toStdString() << "\" runs off the page";
        }
        for (size_t j = 0; j < page.boxes.size(); ++j) {
            const TextBoxPage::Box &b = page.boxes[j];
            // A text drawn again where it stood, or blanks over blanks, hide nothing.
            if (i == j || b.text.trimmed().isEmpty() || (a.rect == b.rect && a.text == b.text))
                continue;
            EXPECT_FALSE(a.rect.intersects(b.Ink()))
                << '"' << a.text.toStdString() << "\" covers \"" << b.text.toStdString() << '"';
        }
    }
}

#endif
