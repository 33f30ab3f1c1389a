// SPDX-License-Identifier: GPL-3.0-or-later
// Qt implementations of the acquisition core's small user-interface interfaces, so the
// core's list fills and text updates work on real widgets (dialog lists, bar controls).
#ifndef TRAXIS_PLATFORM_UIADAPTERS_H
#define TRAXIS_PLATFORM_UIADAPTERS_H

#include "acquisition/ui.h"

#include <QPointer>

class QComboBox;
class QLineEdit;
class QListWidget;

// A drop-down list. Operations on a list that has gone do nothing (GetCurSel gives -1).
class QtComboList : public UiList {
public:
    explicit QtComboList(QComboBox *box);
    void ResetContent() override;
    // An index past the end (or negative) appends.
    void InsertString(int16_t index, const std::string &text) override;
    // An index outside the entries selects none.
    void SetCurSel(int16_t index) override;
    int16_t GetCurSel() const override;
    QComboBox *Widget() const;

private:
    QPointer<QComboBox> box_;
};

// A list box, with the same rules.
class QtListBoxList : public UiList {
public:
    explicit QtListBoxList(QListWidget *list);
    void ResetContent() override;
    void InsertString(int16_t index, const std::string &text) override;
    void SetCurSel(int16_t index) override;
    int16_t GetCurSel() const override;

private:
    QPointer<QListWidget> list_;
};

// A one-line edit box.
class QtLineEditText : public UiTextBox {
public:
    explicit QtLineEditText(QLineEdit *edit);
    void SetText(const std::string &text) override;
    std::string GetText() const override;
    QLineEdit *Widget() const;

private:
    QPointer<QLineEdit> edit_;
};

#endif
