// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

QRect FittedGeometry(const QRect &available, const QMargins &frame, const QSize &size, const QPoint &wantedTopLeft)
{
    const int frameW = frame.left() + frame.right();
    const int frameH = frame.top() + frame.bottom();
    const QSize room(std::max(1, available.width() - frameW), std::max(1, available.height() - frameH));
    const QSize inner = size.boundedTo(room);
    const int outerW = inner.width() + frameW;
    const int outerH = inner.height() + frameH;
    const int x = std::clamp(wantedTopLeft.x(), available.left(), std::max(available.left(), available.right() + 1 - outerW));
    const int y = std::clamp(wantedTopLeft.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outerH));
    return QRect(QPoint(x + frame.left(), y + frame.top()), inner);
}

namespace {

QMargins FrameOf(const QWidget &window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void FitNow(QWidget &window)
{
    QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    const QRect fitted = FittedGeometry(available, frame, window.size(), window.frameGeometry().topLeft());
    // A window whose smallest size is larger than the area keeps its smallest size; it is
    // still placed at the area's top left, where its title bar can be reached.
    if (fitted.size() != window.size())
        window.resize(fitted.size().expandedTo(window.minimumSize()));
    const QPoint frameTopLeft = fitted.topLeft() - QPoint(frame.left(), frame.top());
    if (frameTopLeft != window.frameGeometry().topLeft())
        window.move(frameTopLeft);
}

// Fits its window whenever the window's frame changes, until the frame is known (or a few
// seconds passed: without a window manager there is none), then goes.
class ScreenFitter : public QObject {
public:
    explicit ScreenFitter(QWidget *window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        if (window->isVisible())
            startClock();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_ || fitting_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            startClock();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            break;
        default:
            return false;
        }
        // Each event is handled once it is done: the frame is then where the event put it.
        QTimer::singleShot(0, this, [this] {
            if (!window_ || !window_->isVisible())
                return;
            fitting_ = true;
            FitNow(*window_);
            fitting_ = false;
            if (!FrameOf(*window_).isNull())
                deleteLater();
        });
        return false;
    }

private:
    void startClock()
    {
        if (!clockStarted_)
            QTimer::singleShot(3000, this, [this] { deleteLater(); });
        clockStarted_ = true;
    }

    QPointer<QWidget> window_;
    bool clockStarted_ = false;
    bool fitting_ = false;
};

} // namespace

void KeepOnScreen(QWidget *window)
{
    if (!window)
        return;
    if (window->isVisible())
        FitNow(*window);
    new ScreenFitter(window);
}
