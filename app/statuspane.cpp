// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/statuspane.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QWindow>

StatusPane::StatusPane(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StatusPane::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        looks_.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

QString StatusPane::lookKey() const
{
    // Everything a look depends on but its text; a change of any of them makes them anew.
    return QStringLiteral("%1x%2@%3:%4:%5:%6")
        .arg(width())
        .arg(height())
        .arg(devicePixelRatioF())
        .arg(palette().cacheKey())
        .arg(isEnabled())
        .arg(isActiveWindow());
}

void StatusPane::makeLook(const QString &text)
{
    if (const QString key = lookKey(); key != looksFor_ || looks_.size() > 64) {
        looks_.clear();
        looksFor_ = key;
    }
    if (looks_.contains(text) || text != this->text())
        return;
    // The pane's background, then the label itself, as the screen shows them.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // An opaque widget's background is its own to paint, rendering or not.
    pixmap.fill(palette().color(backgroundRole()));
    drawingLook_ = true;
    render(&pixmap, QPoint(), QRegion(), QWidget::RenderFlags());
    drawingLook_ = false;
    looks_.insert(text, pixmap);
}

void StatusPane::paintEvent(QPaintEvent *event)
{
    const QString shown = text();
    if (!drawingLook_ && lookKey() == looksFor_) {
        if (auto known = looks_.constFind(shown); known != looks_.cend()) {
            QPainter(this).drawPixmap(0, 0, *known);
            return;
        }
    }
    if (!drawingLook_) {
        // A text not seen yet is drawn the plain way; its look is kept once this paint is over
        // (a widget is not to be drawn again from inside its own paint).
        QPainter(this).fillRect(rect(), palette().brush(backgroundRole()));
        QMetaObject::invokeMethod(this, [this, shown] { makeLook(shown); }, Qt::QueuedConnection);
    }
    QLabel::paintEvent(event);
}
