// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/starterror.h"

#include <QApplication>

#include <cstdio>

#include "platform/dlgtemplate.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/scaling.h"

namespace {

QString BoxText(const std::string &message)
{
    return QStringLiteral("TRAXIS cannot start: %1.\n\nThe manual page traxis(1) and \"traxis --help\" "
                          "tell the driver builds and how to reach an adapter.")
        .arg(QString::fromStdString(message));
}

// A box on a platform without a screen would wait for a click nobody can give.
bool BoxCanBeSeen()
{
    if (MessageBoxHookInstalled())
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

void ReportStartupError(const std::string &message)
{
    std::fprintf(stderr, "traxis: %s\n", message.c_str());
    std::fflush(stderr);
    if (qApp) {
        if (BoxCanBeSeen())
            ShowMessageBox(BoxText(message), MB_OK | MB_ICONSTOP);
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    // Without a choice of the user's, fall back to the offscreen platform (and no box) when
    // the display cannot be reached, instead of the toolkit ending the program.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                       ? QByteArrayLiteral("xcb;offscreen")
                                       : QByteArrayLiteral("wayland;xcb;offscreen"));
    static int argc = 1;
    static char name[] = "traxis";
    static char *argv[] = {name, nullptr};
    UseWholeScaleFactors();
    QApplication app(argc, argv);
    SetDialogBkColor(QColor(192, 192, 192), QColor(0, 0, 0));
    ApplyClassicLook(QColor(192, 192, 192), QColor(0, 0, 0));
    if (BoxCanBeSeen())
        ShowMessageBox(BoxText(message), MB_OK | MB_ICONSTOP);
}
