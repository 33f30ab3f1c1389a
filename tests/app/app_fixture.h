// SPDX-License-Identifier: GPL-3.0-or-later
// The window program started as a user starts it (templates, main frame, first document,
// the simulated driver), with its timers stopped so that a test runs the ticks itself, and
// with message boxes and file prompts answered by the test.
#ifndef TRAXIS_TESTS_APP_APP_FIXTURE_H
#define TRAXIS_TESTS_APP_APP_FIXTURE_H

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/driverapi.h"
#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "app/bars.h"
#include "app/mainfrm.h"
#include "app/startup.h"
#include "app/traxis.h"
#include "files/logfiles.h"
#include "files/wconfig.h"
#include "platform/docview.h"
#include "platform/msgbox.h"
#include "resources/menus.h"
#include "scope/traxivw.h"
#include "scope/core/vcalcs.h"
#include "tests/support/locale_guard.h"
#include "tests/support/program_state.h"

// The whole content of a file, byte for byte (empty when it cannot be read).
inline std::string ReadFile(const QString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts the update hints a document sends.
class HintCounter : public DocView {
public:
    explicit HintCounter(CDocument &doc) : doc_(doc) { doc_.AddView(this); }
    ~HintCounter() override { Detach(); }
    void OnUpdate(DocView *, int16_t hint) override { hints.push_back(hint); }
    void Detach()
    {
        if (docManager().IsOpen(&doc_))
            doc_.RemoveView(this);
    }
    int Count(int16_t hint) const { return static_cast<int>(std::count(hints.begin(), hints.end(), hint)); }
    std::vector<int16_t> hints;

private:
    CDocument &doc_;
};

inline void ResetProgramState()
{
    ResetProgramValues();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ASSERT_TRUE(home.isValid());
        std::string error;
        ASSERT_TRUE(LoadDriver(driverLibrary, error)) << error;
        boxes = std::make_unique<MessageBoxRecorder>(IDOK);
        previousPromptHook = SetFilePromptHook([this](const FilePrompt &p) {
            prompts.push_back(p);
            return promptAnswer;
        });
        app = std::make_unique<CTraxisApp>();
        ASSERT_TRUE(app->InitInstance(commandLine, error)) << error;
        frame = app->MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->SweepTimer()->stop();
        frame->SecondTimer()->stop();
    }

    void TearDown() override
    {
        app.reset();
        SetFilePromptHook(previousPromptHook);
        boxes.reset();
        UnloadDriver();
        ResetProgramState();
    }

    CTraxisDoc *Live() const { return documentState().liveDocument; }

    // Runs sweep ticks until the live document completes a sweep; false when none completes
    // within a generous bound.
    bool RunUntilSweepComplete()
    {
        CTraxisDoc *live = Live();
        if (!live)
            return false;
        HintCounter counter(*live);
        for (int i = 0; i < 600 && counter.Count(HINT_SWEEP_COMPLETE) == 0; ++i) {
            frame->OnTimer(1);
            QCoreApplication::processEvents();
            if (counter.Count(HINT_SWEEP_COMPLETE) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return counter.Count(HINT_SWEEP_COMPLETE) > 0;
    }

    // Picks entry `index` of a bar list as the user does.
    static void Choose(CDialogBar *bar, int id, int index)
    {
        auto *box = bar->Controls().ControlAs<QComboBox>(id);
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    static void Click(CDialogBar *bar, int id)
    {
        auto *button = bar->Controls().ControlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr);
        button->click();
    }

    QString FilePath(const QString &name) const { return home.filePath(name); }

    // Start-up puts LC_NUMERIC to "C"; the next test finds the locale it had.
    LocaleGuard locale;
    // What the program is started with; a fixture may change them before SetUp.
    std::string driverLibrary = TRAXIS_BIN_DIR "/libtraxisdrv-sim.so";
    std::string commandLine;

    QTemporaryDir home;
    std::unique_ptr<MessageBoxRecorder> boxes;
    FilePromptHook previousPromptHook;
    std::vector<FilePrompt> prompts;
    QString promptAnswer;
    std::unique_ptr<CTraxisApp> app;
    CMainFrame *frame = nullptr;
};

#endif
