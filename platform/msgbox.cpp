// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/msgbox.h"

#include "platform/dlgtemplate.h"
#include "platform/modal.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace {

// Shows message boxes, or hands them to a hook when one is set. ShowMessageBox asks Hook() first;
// with an empty hook it maps the flags to Qt buttons and an icon, runs the box through ExecModal
// and maps the result back to an ID code. The hook is one static shared by the whole program.
// Recorders nest by keeping the hook they replaced, so they must be destroyed in the reverse order
// of their creation.
MessageBoxHook &Hook()
{
    static MessageBoxHook hook;
    return hook;
}

QMessageBox::StandardButtons ButtonsOf(unsigned flags)
{
    // MB_YESNO with MB_ICONQUESTION is 0x24: the mask leaves 4 here, for Yes and No, and 0x20 in
    // IconOf.
    switch (flags & 0xF) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int AnswerOf(QMessageBox::StandardButton button, unsigned flags)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: break;
    }
    // Closed without a button: Cancel where offered, else the box's last button.
    switch (flags & 0xF) {
    case MB_YESNO: return IDNO;
    case MB_OK: return IDOK;
    default: return IDCANCEL;
    }
}

} // namespace

QString MessageBoxTitle() { return QStringLiteral("TRAXIS"); }

int ShowMessageBox(const QString &text, unsigned flags, QWidget *parent)
{
    MessageBoxRecord record{MessageBoxTitle(), text, flags};
    if (Hook())
        return Hook()(record);
    // An active modal dialog is preferred as parent, so that the box belongs to the window that
    // blocks the others.
    if (!parent)
        parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                   : QApplication::activeWindow();
    QMessageBox box(IconOf(flags), record.title, text, ButtonsOf(flags), parent);
    box.setWindowModality(Qt::ApplicationModal);
    ApplyDialogColors(&box);
    const int pressed = ExecModal(box);
    return AnswerOf(static_cast<QMessageBox::StandardButton>(pressed), flags);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    return std::exchange(Hook(), std::move(hook));
}

bool MessageBoxHookInstalled()
{
    return static_cast<bool>(Hook());
}

MessageBoxRecorder::MessageBoxRecorder(int answerCode) : answer(answerCode)
{
    // The hook holds this, so the recorder must stay at its address while installed. The answer is
    // read at each box and may be changed between two of them.
    previous_ = SetMessageBoxHook([this](const MessageBoxRecord &r) {
        records.push_back(r);
        return answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHook(std::move(previous_));
}
