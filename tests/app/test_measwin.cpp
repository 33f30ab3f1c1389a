// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements window on the running program: it follows the active document, counts
// every completed sweep of the live one, counts a log file's one sweep, resets, copies its
// text, and lets a closed document go.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/measwin.h"
#include "app_fixture.h"

namespace {

TEST_F(AppTest, MeasurementsWindowCountsSweepsResetsAndCopiesItsText)
{
    ASSERT_TRUE(frame->RunCommand(ID_VIEW_MEASUREMENTS));
    CMeasurementsWindow *window = frame->Measurements();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RunUntilSweepComplete());
    const FigureCollector &c = window->Collector();
    EXPECT_EQ(c.Document(), Live());
    EXPECT_EQ(c.stats.Sweeps(0), 3);
    EXPECT_EQ(c.stats.Sweeps(1), 3);
    const size_t duty = 8;
    EXPECT_EQ(c.stats.At(1, duty).count, 3);
    EXPECT_DOUBLE_EQ(c.stats.At(1, duty).mean, 50.0); // the simulated square wave
    // The fundamental of the test waves (32 samples a period), from the spectrum a new
    // spectrum window would show.
    const size_t fund = 14;
    EXPECT_NEAR(c.stats.At(0, fund).current, 156.25, 0.16);

    window->findChild<QPushButton *>(QStringLiteral("reset"))->click();
    EXPECT_EQ(c.stats.Sweeps(0), 0);
    ASSERT_TRUE(RunUntilSweepComplete());
    EXPECT_EQ(c.stats.Sweeps(0), 1);

    window->findChild<QPushButton *>(QStringLiteral("copyText"))->click();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied, window->Text());
    EXPECT_NE(copied.find("Channel 2 (1 sweeps)"), std::string::npos) << copied;
    EXPECT_NE(copied.find("Duty cycle (%)"), std::string::npos);

    // A log file opened in a window of its own: its one sweep; closing it leaves nothing
    // dangling behind.
    logFileState().logBaseName = FilePath(QStringLiteral("m00000")).toStdString();
    std::string error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    promptAnswer = QString::fromStdString(logFileState().logBaseName);
    ASSERT_TRUE(frame->RunCommand(ID_LOG_VIEW));
    auto *opened = static_cast<CTraxisDoc *>(docManager().Documents().back().get());
    ASSERT_EQ(documentState().currentDocument, opened);
    window->CopyText();
    EXPECT_EQ(c.Document(), opened);
    EXPECT_EQ(c.stats.Sweeps(0), 1);
    ASSERT_TRUE(RunUntilSweepComplete()); // the live sweeps are not this document's
    EXPECT_EQ(c.stats.Sweeps(0), 1);
    docManager().CloseDocument(opened);
    QCoreApplication::processEvents();
    window->CopyText();
    EXPECT_NE(c.Document(), opened);
}

} // namespace
