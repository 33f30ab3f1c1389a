// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: the window program, or the headless mode (--headless).
#include <QApplication>
#include <QImage>
#include <QTimer>

#include <string>

#include "acquisition/document.h"
#include "acquisition/driverapi.h"
#include "acquisition/traxidoc.h"
#include "app/headless.h"
#include "app/mainfrm.h"
#include "app/options.h"
#include "app/scopepicture.h"
#include "app/starterror.h"
#include "app/startup.h"
#include "app/traxis.h"
#include "platform/scaling.h"

namespace {

int Fail(const std::string &message, int status)
{
    PrintErrorLine(message);
    return status;
}

// Watches the live document for its first completed sweep (the scope view, attached
// before, has drawn it by then) and runs `then` once from the event loop.
class FirstSweepWatch : public DocView {
public:
    FirstSweepWatch(CDocument &doc, std::function<void()> then) : doc_(&doc), then_(std::move(then))
    {
        doc_->AddView(this);
    }
    ~FirstSweepWatch() override { Detach(); }
    void OnUpdate(DocView *, int16_t hint) override
    {
        if (hint != HINT_SWEEP_COMPLETE || fired_)
            return;
        fired_ = true;
        QTimer::singleShot(0, then_);
    }
    void Detach()
    {
        if (doc_ && docManager().IsOpen(doc_))
            doc_->RemoveView(this);
        doc_ = nullptr;
    }

private:
    CDocument *doc_;
    std::function<void()> then_;
    bool fired_ = false;
};

int RunWindowProgram(int argc, char **argv, const ProgramOptions &options)
{
    // The driver before the display, so that its errors need none.
    std::string error;
    if (!LoadDriver(options.driver, error)) {
        ReportStartupError(error);
        return 1;
    }

    UseWholeScaleFactors(); // retained view images stay crisp at 125 % or 150 %
    QApplication qtApp(argc, argv);
    SetApplicationIdentity();

    int status = 0;
    {
        CTraxisApp app;
        if (!app.InitInstance(options.portSwitches, error)) {
            app.ExitInstance();
            UnloadDriver();
            ReportStartupError(error);
            return 1;
        }
        app.ArrangeForMeasurement(options.spectrumExponent, options.maximised, options.sweepRate);
        std::unique_ptr<FirstSweepWatch> watch;
        CDocument *live = documentState().liveDocument;
        const bool watchSweep = options.quitAfterFirstSweep || !options.screenshotPath.empty();
        if (watchSweep && live) {
            watch = std::make_unique<FirstSweepWatch>(*live, [&app, &options, &watch] {
                // On the screen, not only on the view's surface, before anything else happens:
                // the repaints still waiting run now.
                if (CMainFrame *frame = app.MainFrame()) {
                    QCoreApplication::sendPostedEvents(frame, QEvent::UpdateRequest);
                    if (!options.screenshotPath.empty())
                        frame->grab().save(QString::fromStdString(options.screenshotPath));
                }
                if (watch)
                    watch->Detach();
                QCoreApplication::quit();
            });
        }
        if (options.runForMs >= 0)
            QTimer::singleShot(static_cast<int>(options.runForMs), [] { QCoreApplication::quit(); });
        status = qtApp.exec();
        if (watch)
            watch->Detach();
        watch.reset();
        app.ExitInstance();
    }
    UnloadDriver();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (WantsHeadless(argc, argv)) {
        SetHeadlessPictureWriter(WriteScopePicture);
        return RunHeadless(argc, argv);
    }
    ProgramOptions options;
    std::string error;
    const bool parsed = ParseProgramOptions(argc, argv, kWindowMode, options, error);
    if (options.info != InfoRequest::None)
        return PrintInfo(options.info);
    if (!parsed)
        return Fail(error, 2);
    return RunWindowProgram(argc, argv, options);
}
