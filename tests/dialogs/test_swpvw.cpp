// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep view dialog: the expansion entry shown on opening and what OK and Cancel return.
#include "dialogs/swpvw.h"
#include "platform/dlgtemplate.h"
#include "resources/dlg_swpvw.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Drives the sweep view dialog through its widgets and checks the expansion OnSweepView returns.
// RunWith installs a lambda as CDialog's modal hook and calls OnSweepView; the lambda then picks
// an entry and ends the dialog with OK, Cancel or a close. Choices are made both in the dropped
// list and by keys with the list closed. The first test needs no dialog and checks the mapping
// functions directly.
constexpr int kList = SweepViewIds::ExpansionList;

// Picks entry `index` the way a mouse does: drop the list, choose, let it close.
void ChooseFromDroppedList(CDialog &d, int index)
{
    auto *list = d.Item<QComboBox>(kList);
    list->showPopup();
    list->setCurrentIndex(index);
    list->hidePopup();
}

int16_t RunWith(int16_t expansion, std::function<void(CDialog &)> drive)
{
    // The hook is static to CDialog, so the previous one is put back afterwards; otherwise this
    // lambda would stay installed for later tests.
    const CDialog::ModalHook previous = CDialog::SetModalHook(std::move(drive));
    const int16_t result = OnSweepView(expansion, nullptr);
    CDialog::SetModalHook(previous);
    return result;
}

} // namespace

TEST(SweepView, ExpansionAndListEntryCorrespond)
{
    // The listed expansions map to entries 0 to 6 in rising order; 3, 0 and -5 are not listed and
    // fall back to entry 0.
    const std::vector<std::pair<int16_t, int16_t>> cases = {
        {1, 0}, {2, 1}, {5, 2}, {10, 3}, {20, 4}, {50, 5}, {100, 6}, {3, 0}, {0, 0}, {-5, 0}};
    for (auto [expansion, index] : cases)
        EXPECT_EQ(ExpansionIndexOf(expansion), index) << expansion;
    EXPECT_EQ(ExpansionOfIndex(5), 50);
    // Indexes just outside 0 to 6 give 1; QComboBox reports -1 when nothing is selected.
    EXPECT_EQ(ExpansionOfIndex(-1), 1);
    EXPECT_EQ(ExpansionOfIndex(7), 1);
}

TEST(SweepView, OpensOnTheEntryOfTheExpansionAndOkReturnsTheChoice)
{
    const int16_t result = RunWith(10, [](CDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Sweep View");
        EXPECT_EQ(d.Item<QComboBox>(kList)->currentText(), "X10");
        EXPECT_EQ(d.Item<QComboBox>(kList)->count(), 7);
        ChooseFromDroppedList(d, 5);
        d.Item<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(result, 50);
}

TEST(SweepView, CancelAndClosingReturnTheExpansionGiven)
{
    // Entry 5 stands for 50, so getting 10 back shows that the choice was discarded.
    EXPECT_EQ(RunWith(10, [](CDialog &d) {
                  ChooseFromDroppedList(d, 5);
                  d.Item<QPushButton>(IDCANCEL)->click();
              }),
              10);
    EXPECT_EQ(RunWith(2, [](CDialog &d) {
                  ChooseFromDroppedList(d, 6);
                  d.close();
              }),
              2);
}

TEST(SweepView, OkWithTheListUntouchedReturnsTheExpansionGiven)
{
    const auto pressOk = [](CDialog &d) { d.Item<QPushButton>(IDOK)->click(); };
    EXPECT_EQ(RunWith(20, pressOk), 20);
    EXPECT_EQ(RunWith(3, pressOk), 3); // not in the list: shows X1, still returns 3
}

TEST(SweepView, AKeyboardChoiceWithTheListClosedCountsOnOk)
{
    const int16_t result = RunWith(1, [](CDialog &d) {
        auto *list = d.Item<QComboBox>(kList);
        list->setFocus();
        // Two steps down from entry 0 reach entry 2, expansion 5.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        d.Item<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(result, 5);
}

TEST(SweepView, OkReturnsTheEntryShownAfterTheKeyboardWentBackToTheFirstOne)
{
    // Dropped and chosen X50, then back to X10 with the list closed: OK gives what is shown.
    const int16_t result = RunWith(10, [](CDialog &d) {
        ChooseFromDroppedList(d, 5);
        auto *list = d.Item<QComboBox>(kList);
        list->setFocus();
        // Entry 5 goes to 4, then 3, which is X10. A result of 50 would mean OK used the earlier
        // popup choice.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Up);
        ASSERT_EQ(list->currentText(), "X10");
        d.Item<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(result, 10);
}
