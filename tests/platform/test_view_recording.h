// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for view tests: a view that records the regions the toolkit asks it to paint, and a
// few turns of the event loop for posted repaints and paint events to run.
#ifndef TRAXIS_TESTS_PLATFORM_TEST_VIEW_RECORDING_H
#define TRAXIS_TESTS_PLATFORM_TEST_VIEW_RECORDING_H

#include <QCoreApplication>
#include <QPaintEvent>
#include <QRegion>

namespace viewtest {

template <class View>
class PaintRecording : public View {
public:
    using View::View;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted += event->region();
        View::paintEvent(event);
    }
};

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace viewtest

#endif
