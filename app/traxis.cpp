// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/traxis.h"

#include "platform/screenfit.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <QIcon>
#include <QLayout>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScreen>

#include "acquisition/driverapi.h"
#include "acquisition/traxidoc.h"
#include "app/dataexport.h"
#include "app/mainfrm.h"
#include "app/startup.h"
#include "dialogs/csetchn.h"
#include "dialogs/setswp.h"
#include "files/logfiles.h"
#include "files/recorded.h"
#include "files/textio.h"
#include "files/wconfig.h"
#include "platform/dlgtemplate.h"
#include "platform/helpwin.h"
#include "platform/mdichild.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/modal.h"
#include "resources/dlg_about.h"
#include "resources/menus.h"
#include "resources/strings.h"
#include "scope/traxivw.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/spsetup.h"
#include "spectrum/wspecvw.h"

namespace {

CTraxisApp *&TheApp()
{
    static CTraxisApp *app = nullptr;
    return app;
}

// Largest configuration file read: a valid one holds 31 short numbers.
constexpr size_t kMaxConfigFileBytes = 1 << 20;

std::unique_ptr<CDocument> NewTraxisDoc() { return std::make_unique<CTraxisDoc>(); }

CView *NewScopeView(CDocument &) { return new CTraxisView; }

// Reads and checks a configuration file without applying anything. False with a message.
// Only a regular file is read, so a pipe or a device chosen by mistake cannot hang the program.
bool CheckConfigFile(const QString &path, QString &message)
{
    std::string text, error;
    if (!ReadWholeFile(path.toStdString(), text, error, kMaxConfigFileBytes)) {
        message = QStringLiteral("Cannot open the configuration file %1").arg(QString::fromStdString(error));
        return false;
    }
    ConfigValues values;
    if (!ParseConfiguration(text, values, error)) {
        message = QStringLiteral("%1 is not a valid configuration file: %2").arg(path, QString::fromStdString(error));
        return false;
    }
    return true;
}

} // namespace

CTraxisApp *theApp() { return TheApp(); }

CTraxisApp::CTraxisApp() { TheApp() = this; }

CTraxisApp::~CTraxisApp()
{
    ExitInstance();
    if (TheApp() == this)
        TheApp() = nullptr;
}

bool CTraxisApp::InitInstance(const std::string &commandLine, std::string &error)
{
    // The toolkit put the C library into the user's locale when the application object was
    // made; numbers keep their decimal point in files, on the clipboard and on screen.
    std::setlocale(LC_NUMERIC, "C");
    // 1. Colours of dialogs and message boxes.
    SetDialogBkColor(QColor(192, 192, 192), QColor(0, 0, 0));
    ApplyClassicLook(QColor(192, 192, 192), QColor(0, 0, 0)); // whatever the desktop theme
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/traxis.png")));
    // 2. The recent-file list.
    recentFiles_.ReadList();
    // 3. The three templates; the configuration one only gives the file prompts their filter.
    CDocManager &dm = docManager();
    scopeTemplate = dm.AddTemplate(std::make_unique<CDocTemplate>(IDS_SCOPE_TEMPLATE,
                                                                  LoadStringResource(IDS_SCOPE_TEMPLATE),
                                                                  NewTraxisDoc, NewScopeView),
                                   true);
    spectrumTemplate = dm.AddTemplate(std::make_unique<CDocTemplate>(IDS_SPECTRUM_TEMPLATE,
                                                                     LoadStringResource(IDS_SPECTRUM_TEMPLATE),
                                                                     NewTraxisDoc, CreateSpectrumView),
                                      true);
    configTemplate = dm.AddTemplate(std::make_unique<CDocTemplate>(IDS_CONFIG_TEMPLATE,
                                                                   LoadStringResource(IDS_CONFIG_TEMPLATE),
                                                                   NewTraxisDoc, NewScopeView),
                                    false);
    dm.onDocumentFileOpened = [this](const QString &path) {
        recentFiles_.Add(path);
        ShowOpenNotes();
    };
    // A live document made after start-up (the previous one closed) takes the adapter over
    // as the first one did; before start-up has run this does nothing.
    dm.onNewDocumentOpened = [](CDocument *doc) {
        if (doc == documentState().liveDocument)
            BringLiveDocumentInLine();
    };

    // 4. The main frame.
    frame_ = std::make_unique<CMainFrame>();
    frame_->SetAppTitle(LoadStringResource(AFX_IDS_APP_TITLE));
    frame_->SetMenus(&MenuResource(IDR_MAINFRAME), &MenuResource(IDR_TRAXISTYPE));
    frame_->SetAccelerators(AcceleratorResource());
    frame_->SetRecentFileList(&recentFiles_);
    frame_->SetAppTarget(this);
    frame_->SetSpectrumTemplate(spectrumTemplate);
    if (!frame_->OnCreate()) {
        error = "the main window could not be created";
        return false;
    }
    // 5. Shown at a size that leaves the first scope window room for its whole picture, and
    // never larger than the screen: title bar and status bar on it.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        const QSize want(std::min(avail.width(), 1000), std::min(avail.height(), 800));
        frame_->resize(want);
        frame_->move(avail.topLeft() + QPoint((avail.width() - want.width()) / 2,
                                              (avail.height() - want.height()) / 2));
    }
    KeepOnScreen(frame_.get());
    frame_->show();
    if (QLayout *layout = frame_->layout())
        layout->activate();
    // 6. The first document: live, with its scope window.
    if (!dm.OnFileNew()) {
        error = "the first document could not be created";
        return false;
    }
    // 7.-11. Port switches, the driver's description and start, the live document's settings.
    HardwareSelection &hw = hardwareSelection();
    hw.portIndex = ScanPortSwitches(commandLine, hw.portIndex);
    LoadAutoTriggerSetting();
    if (!StartAcquisition(error))
        return false;
    // Without an adapter the program runs on (the bars and files still work), but the user
    // is told once why no sweep comes.
    if (const std::string notice = MissingAdapterNotice(); !notice.empty())
        PrintErrorLine(notice);
    // The pane says at once what the driver's start-up line said on stderr (within the notice,
    // if there is one), and the second tick does not say it again.
    const std::string said = TakeDriverMessage();
    if (const std::string notice = MissingInputPaneNotice(said); !notice.empty())
        frame_->ReportError(notice);
    else if (!said.empty())
        frame_->ReportError(said);
    frame_->StartSweepingNow();
    return true;
}

void CTraxisApp::ArrangeForMeasurement(int spectrumExponent, bool maximised, int sweepRate)
{
    if (!frame_)
        return;
    CDocument *live = documentState().liveDocument;
    if (sweepRate >= 0 && live)
        SetSweepRate(static_cast<int16_t>(sweepRate), static_cast<CTraxisDoc *>(live)->sweepSettings);
    if (spectrumExponent >= 8 && spectrumExponent <= 13) {
        frame_->OnSpectrumDisplay();
        CMDIChildWnd *child = frame_->MDIGetActive();
        if (auto *view = child ? dynamic_cast<CWspecView *>(child->GetActiveView()) : nullptr) {
            // As the spectrum setup does it when the user picks the size.
            SpectrumCalculator &calc = spectrumCalculator();
            SpectrumSetupValues values = SpectrumSetupFill(*view, calc);
            values.sizeIndex = static_cast<int16_t>(spectrumExponent - 8);
            if (SpectrumSetupApply(*view, calc, values, values.averagingChoice)) {
                view->Relayout();
            }
        }
    }
    if (maximised) {
        // Without a window manager to do it, the screen's whole available area.
        if (QScreen *screen = frame_->screen())
            frame_->setGeometry(screen->availableGeometry());
        frame_->showMaximized();
        if (QMdiArea *area = frame_->MdiArea())
            for (QMdiSubWindow *window : area->subWindowList())
                window->showMaximized();
    }
}

int CTraxisApp::ExitInstance()
{
    if (ended_)
        return 0;
    ended_ = true;
    help_.reset();
    if (frame_) {
        frame_->close();
        frame_.reset();
    }
    docManager().Reset();
    scopeTemplate = spectrumTemplate = configTemplate = nullptr;
    StopAcquisition();
    ReleaseSharedPrinter();
    return 0;
}

bool CTraxisApp::OnCmdMsg(int id, CCmdUI *ui)
{
    const bool haveCurrent = documentState().currentDocument != nullptr;
    switch (id) {
    case ID_APP_ABOUT:
        if (!ui)
            OnAppAbout();
        return true;
    case ID_HELP_INDEX:
        if (!ui)
            OnHelpIndex();
        return true;
    case ID_LOG_VIEW:
        if (!ui)
            OnLogView();
        return true;
    case ID_LOG_SAVE:
        if (!ui)
            OnLogSave();
        return true;
    case ID_FILE_EXPORT_DATA:
        if (ui)
            ui->enabled = frame_ && frame_->GetActiveView() != nullptr;
        else
            OnExportData();
        return true;
    case ID_PREVIOUS_SWEEP:
    case ID_NEXT_SWEEP: {
        CTraxisDoc *doc = documentState().currentDocument;
        const int32_t to = doc ? doc->recordedSweep + (id == ID_NEXT_SWEEP ? 1 : -1) : -1;
        if (ui)
            ui->enabled = doc && doc->recording && to >= 0 && to < RecordedSweepCount(*doc);
        else if (doc && doc->recording)
            StepToRecordedSweep(*doc, to, false);
        return true;
    }
    case ID_OPEN_CFG:
        if (!ui)
            OnOpenConfig();
        return true;
    case ID_SAVE_CFG:
    case ID_FILE_SAVE: // Ctrl+S: what the menu shows for it, not an empty document file
        if (!ui)
            OnSaveConfig();
        return true;
    case ID_SAVE_CFG_AS:
        if (!ui)
            OnSaveConfigAs();
        return true;
    case ID_FILE_PRINT_SETUP:
        if (!ui)
            OnFilePrintSetup();
        return true;
    case ID_SETUP_CHANNEL1:
    case ID_SETUP_CHANNEL2:
    case ID_SETUP_SWEEP:
        if (ui)
            ui->enabled = haveCurrent;
        else if (id == ID_SETUP_SWEEP)
            OnSweepSetup(frame_.get());
        else
            OnChannelSetup(id == ID_SETUP_CHANNEL1 ? 0 : 1, frame_.get());
        return true;
    default:
        return false;
    }
}

void CTraxisApp::OnAppAbout()
{
    CDialog about(AboutTemplate(), frame_.get());
    about.DoModal();
}

QString CTraxisApp::ManualPath()
{
    return QStringLiteral(":/doc/manual.md");
}

void CTraxisApp::OnHelpIndex()
{
    if (!help_) {
        help_ = std::make_unique<HelpWindow>();
        help_->setWindowIcon(QApplication::windowIcon());
        help_->LoadManual(ManualPath());
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void CTraxisApp::ShowOpenNotes()
{
    const std::vector<std::string> notes = std::move(recordingNotes());
    recordingNotes().clear();
    if (notes.empty())
        return;
    QString text;
    for (const std::string &note : notes)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(note);
    ShowMessageBox(text, MB_OK | MB_ICONINFORMATION, frame_.get());
}

void CTraxisApp::OnExportData()
{
    CView *view = frame_ ? frame_->GetActiveView() : nullptr;
    auto *doc = view ? dynamic_cast<CTraxisDoc *>(view->GetDocument()) : nullptr;
    if (!doc)
        return;
    auto *spectrum = dynamic_cast<CWspecView *>(view);
    FilePrompt prompt;
    prompt.title = QStringLiteral("Export Data");
    prompt.saveMode = true;
    prompt.defaultSuffix = QStringLiteral("csv");
    prompt.filters << QStringLiteral("CSV (*.csv)") << QStringLiteral("NumPy array (*.npy)");
    if (!spectrum)
        prompt.filters << QStringLiteral("WAV, 32-bit float (*.wav)") << QStringLiteral("sigrok session (*.sr)");
    const QString path = DoPromptFileName(prompt, frame_.get());
    if (path.isEmpty())
        return;
    std::string error;
    std::vector<std::string> written;
    bool ok;
    if (spectrum) {
        ok = ExportSpectrum(*spectrum, path.toStdString(), error);
    } else {
        ok = ExportSweeps(*doc, path.toStdString(), doc->recordedSweep, written, error);
    }
    if (!ok)
        ShowMessageBox(QString::fromStdString(error), MB_OK | MB_ICONEXCLAMATION, frame_.get());
}

void CTraxisApp::OnLogView()
{
    FilePrompt prompt;
    prompt.title = QStringLiteral("Open");
    prompt.filters = {AllFilesFilter(), QStringLiteral("Recordings (*.csv *.wav *.npy *.sr)")};
    prompt.mustExist = true;
    const QString path = DoPromptFileName(prompt, frame_.get());
    if (path.isEmpty())
        return;
    // A file the reader rejects is reported by the document manager; no window opens.
    docManager().OpenDocumentFile(path);
}

void CTraxisApp::OnLogSave()
{
    FilePrompt prompt;
    prompt.title = QStringLiteral("Log Output File");
    prompt.filters = {AllFilesFilter()};
    prompt.initialName = QString::fromStdString(logFileState().logBaseName);
    prompt.saveMode = true;
    const QString path = DoPromptFileName(prompt, frame_.get());
    if (!path.isEmpty())
        ChooseLogFileName(path.toStdString());
}

FilePrompt CTraxisApp::ConfigPrompt() const
{
    FilePrompt prompt;
    prompt.title = QStringLiteral("Open");
    if (configTemplate) {
        const QString filter = configTemplate->FileDialogFilter();
        if (!filter.isEmpty())
            prompt.filters << filter;
        prompt.defaultSuffix = configTemplate->GetDocString(CDocTemplate::filterExt);
        if (prompt.defaultSuffix.startsWith(QLatin1Char('.')))
            prompt.defaultSuffix.remove(0, 1);
    }
    prompt.filters << AllFilesFilter();
    return prompt;
}

void CTraxisApp::OnOpenConfig()
{
    FilePrompt prompt = ConfigPrompt();
    prompt.mustExist = true;
    const QString path = DoPromptFileName(prompt, frame_.get());
    if (path.isEmpty())
        return;
    // The file is checked before anything is closed: a rejected file changes nothing.
    QString message;
    if (!CheckConfigFile(path, message)) {
        ShowMessageBox(message, MB_OK | MB_ICONEXCLAMATION, frame_.get());
        return;
    }
    CDocManager &dm = docManager();
    if (CTraxisDoc *live = documentState().liveDocument)
        dm.CloseDocument(live);
    CDocument *doc = dm.OnFileNew();
    if (!doc) {
        ShowMessageBox(QStringLiteral("No new document could be made for %1.").arg(path),
                       MB_OK | MB_ICONEXCLAMATION, frame_.get());
        return;
    }
    // The new window has the focus and so its document is the current one; make sure of
    // it even where the window system has not passed the focus on yet.
    auto *traxisDoc = static_cast<CTraxisDoc *>(doc);
    if (documentState().currentDocument != traxisDoc)
        documentState().currentDocument = traxisDoc;
    std::string error;
    if (!LoadConfiguration(path.toStdString(), &error))
        ShowMessageBox(QString::fromStdString(error), MB_OK | MB_ICONEXCLAMATION, frame_.get());
}

void CTraxisApp::OnSaveConfig()
{
    std::string error;
    if (!SaveConfiguration(&error))
        ShowMessageBox(QString::fromStdString(error), MB_OK | MB_ICONEXCLAMATION, frame_.get());
}

void CTraxisApp::OnSaveConfigAs()
{
    FilePrompt prompt = ConfigPrompt();
    // A save prompt, so that replacing an existing file is confirmed first.
    prompt.title = QStringLiteral("Save As");
    prompt.saveMode = true;
    const QString path = DoPromptFileName(prompt, frame_.get());
    if (path.isEmpty())
        return;
    std::string error;
    if (!SaveConfiguration(path.toStdString(), &error))
        ShowMessageBox(QString::fromStdString(error), MB_OK | MB_ICONEXCLAMATION, frame_.get());
}

void CTraxisApp::OnFilePrintSetup()
{
    QPageSetupDialog dialog(SharedPrinter().get(), frame_.get());
    ExecModal(dialog);
}

void SetApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TRAXIS"));
    QCoreApplication::setApplicationName(QStringLiteral("traxis"));
}
