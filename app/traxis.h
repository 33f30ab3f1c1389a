// SPDX-License-Identifier: GPL-3.0-or-later
// The application: document templates, the start-up with windows, the end of the program,
// and the application's commands (About, Help Index, Log View, Log Save, the configuration
// file commands, Print Setup and the setup commands of the current document).
#ifndef TRAXIS_APP_TRAXIS_H
#define TRAXIS_APP_TRAXIS_H

#include <QString>

#include <memory>
#include <string>

#include "platform/docview.h"
#include "platform/recentfiles.h"

class CMainFrame;
class HelpWindow;

class CTraxisApp : public CCmdTarget {
public:
    CTraxisApp();
    ~CTraxisApp() override;
    CTraxisApp(const CTraxisApp &) = delete;
    CTraxisApp &operator=(const CTraxisApp &) = delete;

    // The start-up: dialog colours, recent files, templates, main frame, the first (live)
    // document, then the printer-port switches in `commandLine` and the driver's start.
    // False (with a one-line `error`) ends the program. Needs a bound driver.
    bool InitInstance(const std::string &commandLine, std::string &error);
    // Closes what is open, stops the driver; returns the exit status (0).
    int ExitInstance();

    bool OnCmdMsg(int id, CCmdUI *ui) override;

    void OnAppAbout();
    void OnHelpIndex();
    void OnLogView();
    // File > Export Data...: the active window's sweeps or spectrum.
    void OnExportData();
    // Shows what opening a recording had to say (channels left out, a short file), in one box.
    void ShowOpenNotes();
    void OnLogSave();
    void OnOpenConfig();
    void OnSaveConfig();
    void OnSaveConfigAs();
    void OnFilePrintSetup();

    CMainFrame *MainFrame() const { return frame_.get(); }
    // After InitInstance, for measurements: a spectrum window of 2^spectrumExponent points
    // (8..13; other values: none), the windows maximised, and the live document at sweep-rate
    // index `sweepRate` as if picked in the sweep bar (an index the driver lacks: unchanged).
    void ArrangeForMeasurement(int spectrumExponent, bool maximised, int sweepRate = -1);
    CRecentFileList &RecentFiles() { return recentFiles_; }

    // The help window Help Index and F1 show (the program's manual); null until first shown.
    HelpWindow *Help() const { return help_.get(); }
    // Where the manual is kept: a resource of the program, so it needs no file or network.
    static QString ManualPath();

    CDocTemplate *scopeTemplate = nullptr;
    CDocTemplate *spectrumTemplate = nullptr;
    CDocTemplate *configTemplate = nullptr;

private:
    FilePrompt ConfigPrompt() const;

    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<HelpWindow> help_;
    CRecentFileList recentFiles_;
    bool ended_ = false;
};

// The running application, or null.
CTraxisApp *theApp();

// The names the toolkit knows the program by (settings, desktop). No display name: the toolkit
// would append it to every window title.
void SetApplicationIdentity();

#endif
