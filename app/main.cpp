// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: the window program, or the headless mode (--headless).
#include <QApplication>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "acquisition/document.h"
#include "acquisition/driverapi.h"
#include "acquisition/traxidoc.h"
#include "app/headless.h"
#include "app/mainfrm.h"
#include "app/remote.h"
#include "app/options.h"
#include "app/scopepicture.h"
#include "app/starterror.h"
#include "app/startup.h"
#include "app/traxis.h"
#include "remote/scpiserver.h"
#include "platform/scaling.h"

namespace {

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

// SIGINT, SIGTERM and SIGHUP (a closed terminal) end the window program from its event loop,
// as the File menu's Exit does, so that a log record being written is finished and the
// driver stopped. The handler only passes the signal's number through a pipe.
class StopSignals {
public:
    StopSignals()
    {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        writeEnd = pipe_[1];
        notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            unsigned char number = 0;
            while (::read(pipe_[0], &number, 1) == 1)
                if (received == 0)
                    received = number;
            QCoreApplication::quit();
        });
        for (const int signal : kSignals)
            std::signal(signal, OnSignal);
    }
    ~StopSignals()
    {
        for (const int signal : kSignals)
            std::signal(signal, SIG_DFL);
        notifier_.reset();
        writeEnd = -1;
        for (const int fd : pipe_)
            if (fd >= 0)
                ::close(fd);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    int received = 0; // the first signal that asked to stop, or 0

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static inline volatile std::sig_atomic_t writeEnd = -1;
    static void OnSignal(int signal)
    {
        const int saved = errno;
        const unsigned char number = static_cast<unsigned char>(signal);
        if (writeEnd >= 0)
            [[maybe_unused]] const ssize_t n = ::write(writeEnd, &number, 1);
        errno = saved;
    }

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

QtMessageHandler previousHandler = nullptr;

// Only the toolkit's critical and fatal messages pass: its warnings and notes (no
// XDG_RUNTIME_DIR on a machine without a session, say) are no business of a headless run.
void PassOnlyGraveMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && previousHandler)
        previousHandler(type, context, text);
}

// The headless --picture: a run that succeeds prints nothing on stderr, and a failed one the
// one line of its error.
bool WriteHeadlessPicture(CTraxisDoc &doc, const std::string &path, std::string &error)
{
    previousHandler = qInstallMessageHandler(PassOnlyGraveMessages);
    const bool ok = WriteScopePicture(doc, path, error);
    qInstallMessageHandler(previousHandler);
    return ok;
}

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
        std::unique_ptr<RemoteControl> remote;
        if (options.scpi) {
            remote = std::make_unique<RemoteControl>();
            if (!remote->Start(options.scpiAddress, options.scpiPort, error)) {
                remote.reset();
                app.ExitInstance();
                UnloadDriver();
                ReportStartupError(error);
                return 1;
            }
            PrintErrorLine("remote control (SCPI) on " + remote->Server()->Endpoint());
        }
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
        StopSignals stopSignals;
        status = qtApp.exec();
        if (stopSignals.received != 0)
            status = 128 + stopSignals.received;
        if (watch)
            watch->Detach();
        watch.reset();
        remote.reset();
        app.ExitInstance();
    }
    UnloadDriver();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (WantsHeadless(argc, argv)) {
        SetHeadlessPictureWriter(WriteHeadlessPicture);
        return RunHeadless(argc, argv);
    }
    ProgramOptions options;
    if (const int status = ReadCommandLine(argc, argv, kWindowMode, options); status >= 0)
        return status;
    return RunWindowProgram(argc, argv, options);
}
