// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame's two control bars: a row of controls built from a bar template, docked at
// an edge of the frame, with the core's list and text-box interfaces on its controls.
#ifndef TRAXIS_APP_BARS_H
#define TRAXIS_APP_BARS_H

#include <QWidget>

#include <map>
#include <memory>

#include "platform/dlgtemplate.h"
#include "platform/uiadapters.h"

class CDialogBar : public QWidget {
public:
    // Builds the controls of `tpl`; `windowId` is the bar's own id (61, 71).
    CDialogBar(const DlgTemplate &tpl, int windowId, QWidget *parent = nullptr);
    ~CDialogBar() override;

    int WindowId() const { return windowId_; }
    TemplateControls &Controls() const { return *controls_; }
    QWidget *Control(int id) const { return controls_->Control(id); }
    void SetNotifyHandler(NotifyHandler handler);

    // The core's view of a drop-down list or edit box of this bar, or null when the
    // control does not exist or is of another kind.
    UiList *List(int id);
    UiTextBox *TextBox(int id);

    // Enables or disables one control (the bar as a whole is setEnabled).
    void EnableControl(int id, bool enable);

private:
    int windowId_;
    TemplateControls *controls_;
    std::map<int, std::unique_ptr<QtComboList>> lists_;
    std::map<int, std::unique_ptr<QtLineEditText>> boxes_;
};

#endif
