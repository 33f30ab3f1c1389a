// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/statuspane.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

StatusPane::StatusPane(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void StatusPane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        layouts_.clear();
    QLabel::changeEvent(event);
}

void StatusPane::paintEvent(QPaintEvent *event)
{
    // Only the plain one-line texts the panes show take the quick way; anything else is the
    // label's own business.
    const QString &shown = text();
    if (shown.isEmpty() || shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('&')) ||
        (alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft || layoutDirection() != Qt::LeftToRight) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // Where the label puts a left-aligned line: inside the frame and margin, half an "x" in
    // from a frame's edge, centred vertically.
    QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int in = indent();
    if (in < 0 && frameWidth() > 0)
        in = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (in > 0)
        box.setLeft(box.left() + in);
    auto layout = layouts_.constFind(shown);
    if (layout == layouts_.cend()) {
        if (layouts_.size() > 64)
            layouts_.clear();
        QStaticText laid(shown);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font());
        layout = layouts_.insert(shown, laid);
    }
    const QFontMetricsF fm(font());
    const qreal top = box.top() + (box.height() - fm.height()) / 2;
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setClipRect(box);
    painter.drawStaticText(QPointF(box.left(), top), *layout);
}
