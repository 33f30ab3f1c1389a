// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bars.h"

#include <QComboBox>
#include <QLineEdit>

// Builds a bar's controls from a template and lends them to the core as list and text-box
// interfaces. List and TextBox make an adapter at the first request for an id and keep it in a
// map, so later calls return the same pointer, which the bar owns.
CDialogBar::CDialogBar(const DlgTemplate &tpl, int windowId, QWidget *parent)
    : QWidget(parent), windowId_(windowId), controls_(BuildTemplate(tpl, this))
{
    setObjectName(QStringLiteral("bar%1").arg(windowId));
    // A bar keeps its template size; the frame's edge gives it the room it needs.
    setFixedSize(minimumSize());
}

CDialogBar::~CDialogBar() = default;

void CDialogBar::SetNotifyHandler(NotifyHandler handler) { controls_->SetNotifyHandler(std::move(handler)); }

UiList *CDialogBar::List(int id)
{
    auto it = lists_.find(id);
    if (it != lists_.end())
        return it->second.get();
    // A failed lookup is not stored, so the next call for that id searches the controls again.
    auto *box = controls_->ControlAs<QComboBox>(id);
    if (!box)
        return nullptr;
    return lists_.emplace(id, std::make_unique<QtComboList>(box)).first->second.get();
}

UiTextBox *CDialogBar::TextBox(int id)
{
    auto it = boxes_.find(id);
    if (it != boxes_.end())
        return it->second.get();
    auto *edit = controls_->ControlAs<QLineEdit>(id);
    if (!edit)
        return nullptr;
    return boxes_.emplace(id, std::make_unique<QtLineEditText>(edit)).first->second.get();
}

void CDialogBar::EnableControl(int id, bool enable)
{
    if (QWidget *w = Control(id))
        w->setEnabled(enable);
}
