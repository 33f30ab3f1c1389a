// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/uiadapters.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace {

// Where an insertion at `index` lands among `count` entries.
int InsertPosition(int16_t index, int count)
{
    // A negative or too large index appends: with 3 entries, -1 and 7 both become 3.
    return index < 0 || index > count ? count : index;
}

} // namespace

// A null widget is accepted here: the list and text calls check the pointer and then do nothing,
// or return -1 or an empty string.
QtComboList::QtComboList(QComboBox *box) : box_(box) {}
QtListBoxList::QtListBoxList(QListWidget *list) : list_(list) {}
QtLineEditText::QtLineEditText(QLineEdit *edit) : edit_(edit) {}

QComboBox *QtComboList::Widget() const
{
    return box_;
}

QLineEdit *QtLineEditText::Widget() const
{
    return edit_;
}

void QtComboList::ResetContent()
{
    if (box_)
        box_->clear();
}

void QtComboList::InsertString(int16_t index, const std::string &text)
{
    if (box_)
        box_->insertItem(InsertPosition(index, box_->count()), QString::fromStdString(text));
}

void QtComboList::SetCurSel(int16_t index)
{
    // An index out of range clears the selection rather than keeping the old one: with 3 entries,
    // 3 becomes -1.
    if (box_)
        box_->setCurrentIndex(index >= 0 && index < box_->count() ? index : -1);
}

int16_t QtComboList::GetCurSel() const
{
    // The result -1 stands for no selection as well as for no widget. Positions up to 32767 fit
    // the 16-bit result.
    return box_ ? static_cast<int16_t>(box_->currentIndex()) : int16_t(-1);
}

void QtListBoxList::ResetContent()
{
    if (list_)
        list_->clear();
}

void QtListBoxList::InsertString(int16_t index, const std::string &text)
{
    if (list_)
        list_->insertItem(InsertPosition(index, list_->count()), QString::fromStdString(text));
}

void QtListBoxList::SetCurSel(int16_t index)
{
    // Row -1 leaves the list without a current row.
    if (list_)
        list_->setCurrentRow(index >= 0 && index < list_->count() ? index : -1);
}

int16_t QtListBoxList::GetCurSel() const
{
    return list_ ? static_cast<int16_t>(list_->currentRow()) : int16_t(-1);
}

void QtLineEditText::SetText(const std::string &text)
{
    if (edit_)
        edit_->setText(QString::fromStdString(text));
}

std::string QtLineEditText::GetText() const
{
    // Both directions use UTF-8: toStdString here and fromStdString in SetText.
    return edit_ ? edit_->text().toStdString() : std::string();
}
