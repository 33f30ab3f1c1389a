// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/scopepicture.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

#include "acquisition/traxidoc.h"
#include "platform/picture.h"
#include "scope/traxivw.h"

bool WriteScopePicture(CTraxisDoc &doc, const std::string &path, std::string &error)
{
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) {
        // The headless mode has no display and needs none.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "traxis";
        static char *argv[] = {name, nullptr};
        ownApp = std::make_unique<QApplication>(argc, argv);
    }
    QString message;
    bool ok = false;
    {
        CTraxisView view;
        view.SetDocument(&doc);
        view.OnInitialUpdate();
        view.resize(view.sizeHint());
        QCoreApplication::processEvents();
        view.UpdateWindow();
        // As when the display position changes: the window is drawn anew from the sweep.
        doc.UpdateAllViews(nullptr, HINT_LOCATION);
        ok = ExportViewPicture(view, QString::fromStdString(path), &message);
        view.SetDocument(nullptr);
    }
    if (!ok)
        error = message.toStdString();
    return ok;
}
