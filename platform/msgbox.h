// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes. Tests install a hook that records the boxes and answers them, so nothing
// blocks on the offscreen platform.
#ifndef TRAXIS_PLATFORM_MSGBOX_H
#define TRAXIS_PLATFORM_MSGBOX_H

#include <QString>

#include <functional>
#include <vector>

class QWidget;

// Buttons (low nibble) and icon (next nibble) of a box.
enum MessageBoxFlag : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};

// Answers of a box; IDOK and IDCANCEL are also the ids of a dialog's OK and Cancel buttons
// and the results of a modal dialog.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDRETRY = 4,
    IDYES = 6,
    IDNO = 7,
};

struct MessageBoxRecord {
    QString title;
    QString text;
    unsigned flags = MB_OK;
};

// Show `text` in a modal box with the program's title and return the button pressed.
// Closing the box counts as Cancel where there is one, else as the only or last button.
int ShowMessageBox(const QString &text, unsigned flags = MB_OK, QWidget *parent = nullptr);

// The title boxes carry: the program's short name.
QString MessageBoxTitle();

// Replace showing by a function that gets each box and returns the answer. An empty hook
// shows boxes again. Returns the previous hook.
using MessageBoxHook = std::function<int(const MessageBoxRecord &)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
bool MessageBoxHookInstalled();

// Records every box while it exists and answers each with `answer`; restores the previous
// hook when it goes.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = IDOK);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    std::vector<MessageBoxRecord> records;
    int answer;

private:
    MessageBoxHook previous_;
};

#endif
