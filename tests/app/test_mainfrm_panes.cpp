// SPDX-License-Identifier: GPL-3.0-or-later
// The status pane labels take the texts set during a tick once the tick is over.
#include <QLabel>

#include "app_fixture.h"

TEST_F(AppTest, PaneLabelsShowTheLastTextsOfATick)
{
    QLabel *status = frame->findChild<QLabel *>(QStringLiteral("pane1"));
    QLabel *readout = frame->findChild<QLabel *>(QStringLiteral("pane3"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(readout, nullptr);
    frame->SetStatus(STATUS_SWEEP);
    frame->SetStatus(STATUS_CALC);
    frame->SetReadoutPane(1, "   1.000 V");
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("Calc     "));
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Calc     "));
    EXPECT_EQ(readout->text(), QStringLiteral("   1.000 V"));
    // Changed and changed back within one tick: the label keeps its text.
    frame->SetStatus(STATUS_SWEEP);
    frame->SetStatus(STATUS_CALC);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Calc     "));
}

// The panes lay out each text once; what they show is what a label of theirs would show, to
// within the antialiasing of a glyph edge, for every text of the sweep-state pane and after
// each change of text.
TEST_F(AppTest, PanesLookAsLabelsOfTheirs)
{
    QLabel *status = frame->findChild<QLabel *>(QStringLiteral("pane1"));
    ASSERT_NE(status, nullptr);
    QLabel reference;
    reference.setTextFormat(Qt::PlainText);
    reference.setFrameStyle(status->frameStyle());
    reference.setFont(status->font());
    reference.setPalette(status->palette());
    // Keeping a look never draws the pane from inside its own paint (the toolkit says so).
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    for (int16_t state : {STATUS_SWEEP, STATUS_HOLD, STATUS_TRIG_SWEEP, STATUS_CALC, STATUS_HOLD, STATUS_PAUSE}) {
        frame->SetStatus(state);
        QCoreApplication::processEvents();
        SCOPED_TRACE(status->text().toStdString());
        reference.setText(status->text());
        reference.setFixedSize(status->size());
        const QImage shown = status->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), expected.size());
        int differing = 0, worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                differing += d > 0;
                worst = std::max(worst, d);
            }
        EXPECT_LE(differing, 3);
        EXPECT_LE(worst, 32);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter(QStringLiteral("Recursive repaint")).isEmpty()) << warnings.join('\n').toStdString();
}
