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

QPixmap StatusPane::look(const QString &text)
{
    // Everything a look depends on but its text; a change of any of them makes them anew.
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("%1x%2@%3:%4:%5:%6")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(palette().cacheKey())
                            .arg(isEnabled())
                            .arg(isActiveWindow());
    if (key != looksFor_ || looks_.size() > 64) {
        looks_.clear();
        looksFor_ = key;
    }
    if (auto known = looks_.constFind(text); known != looks_.cend())
        return *known;
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    QWidget *under = parentWidget();
    if (under) {
        // What the screen shows there: the status bar's background and whatever it draws
        // under its items, then the label with this text.
        drawingLook_ = true;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        under->render(&pixmap, QPoint(), QRegion(geometry()),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        drawingLook_ = false;
    }
    return *looks_.insert(text, pixmap);
}

void StatusPane::paintEvent(QPaintEvent *event)
{
    if (drawingLook_ || !parentWidget()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, look(text()));
}
