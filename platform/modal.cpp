// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modal.h"

#include "platform/screenfit.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

int ExecModal(QDialog &dialog)
{
    QPointer<QWidget> previous = QApplication::activeWindow();
    if (!previous && dialog.parentWidget())
        previous = dialog.parentWidget()->window();
    KeepOnScreen(&dialog);
    const int result = dialog.exec();
    // A window manager hands the focus back itself; asking it to activate the window that had
    // it a moment ago changes nothing there.
    // A window that another modal dialog still blocks is left alone.
    const QWidget *modal = QApplication::activeModalWidget();
    if (previous && previous != &dialog && previous->isVisible() && !previous->isActiveWindow()
        && (!modal || modal == previous))
        previous->activateWindow();
    return result;
}
