// Recorded sweeps in the running program: logs opened by Log View, File Open and the
// recent-file list show their traces as soon as their window opens.
#include "app_fixture.h"

#include <QFile>

#include "platform/mdichild.h"

namespace {

// Columns of the window whose trace point (where the segment to the next column starts) has
// one of `colours` on the view's surface, out of the 499 segment starts of a full window.
int TracePointsShown(const CTraxisView &view, const CTraxisDoc &doc, int channel,
                     std::initializer_list<QRgb> colours)
{
    const QImage &surface = view.Surface();
    const int16_t base = static_cast<int16_t>(240 - doc.channelSettings[channel].vertPos);
    int shown = 0;
    for (int k = 0; k < 499; ++k) {
        const int16_t code = doc.sampleBuffers[channel][static_cast<size_t>(k)];
        const int y = std::clamp<int>(hardwareSelection().sampleToY(code, base), 0, 240);
        const QRgb pixel = surface.pixel(kGraticule.left + k, kGraticule.top + y) & 0xFFFFFFu;
        for (QRgb c : colours)
            if (pixel == (c & 0xFFFFFFu)) {
                ++shown;
                break;
            }
    }
    return shown;
}

} // namespace

TEST_F(AppTest, LogsOpenedByEveryPathShowTheirTracesAtOnce)
{
    // Three records of the test waves, one per sweep.
    logFileState().logBaseName = FilePath(QStringLiteral("rec00000")).toStdString();
    std::vector<QString> logs;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RunUntilSweepComplete());
        std::string error;
        ASSERT_TRUE(WriteLogFile(error)) << error;
        logs.push_back(QString::fromStdString(logFileState().logBaseName)); // the name written
        ASSERT_TRUE(QFile::exists(logs.back()));
    }
    ASSERT_EQ(logs.size(), 3u);
    ASSERT_NE(logs[0], logs[1]);

    // The window just opened is the active one; its picture is checked before anything else
    // (a click, a key, a repaint by hand) could draw it.
    auto opened = [this](const char *how) {
        QCoreApplication::processEvents();
        CMDIChildWnd *active = frame->MDIGetActive();
        auto *view = active ? dynamic_cast<CTraxisView *>(active->GetActiveView()) : nullptr;
        EXPECT_NE(view, nullptr) << how;
        if (!view)
            return;
        const CTraxisDoc *doc = view->GetDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->isLive, 0) << how;
        const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);
        // Channel 2 is drawn after channel 1 and may cover it where both meet.
        EXPECT_EQ(TracePointsShown(*view, *doc, 0, {blue, red}), 499) << how;
        EXPECT_EQ(TracePointsShown(*view, *doc, 1, {red}), 499) << how;
    };

    promptAnswer = logs[0];
    ASSERT_TRUE(frame->RunCommand(ID_LOG_VIEW));
    opened("Log View");
    promptAnswer = logs[1];
    ASSERT_TRUE(frame->RunCommand(ID_FILE_OPEN));
    opened("File Open, a second log in a row");
    promptAnswer = logs[2];
    ASSERT_TRUE(frame->RunCommand(ID_LOG_VIEW));
    opened("Log View, a third log in a row");

    // The first log, closed and opened again from the recent-file list.
    CDocument *first = docManager().Documents()[1].get();
    ASSERT_TRUE(QString::fromStdString(first->GetPathName()) == QFileInfo(logs[0]).absoluteFilePath());
    docManager().CloseDocument(first);
    const CRecentFileList &recent = app->RecentFiles();
    int index = -1;
    for (int i = 0; i < recent.GetSize(); ++i)
        if (recent[i] == QFileInfo(logs[0]).absoluteFilePath())
            index = i;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(frame->RunCommand(ID_FILE_MRU_FILE1 + index));
    opened("the recent-file list");
    EXPECT_TRUE(boxes->records.empty());
}
