// SPDX-License-Identifier: GPL-3.0-or-later
// Building widgets from dialog templates: geometry in dialog units, kinds, lookup, groups,
// notifications, and the modal dialog's OK / Cancel paths.
#include "platform/ddx.h"
#include "platform/dlgtemplate.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace {

using K = ControlKind;

// The tests that need a template share this one, and the order of its rows matters. Radio 12
// stands behind a label, so a control of another kind must not end a group, and radio 20 carries
// its own CTL_GROUP and so starts the second one. The label's id is -1, which means it cannot be
// looked up by id.
DlgTemplate SampleTemplate()
{
    // Each row gives id, kind, text, list entries, then x, y, width and height in dialog units,
    // and the flags. The 120 by 60 of the dialog is in the same units; 8 is the font's point size.
    return DlgTemplate{
        500, 120, 60, "Sample", 8, "MS Sans Serif", false,
        {
            {IDOK, K::DefPushButton, "OK", {}, 70, 4, 40, 14, CTL_GROUP},
            {IDCANCEL, K::PushButton, "Cancel", {}, 70, 22, 40, 14, 0},
            {10, K::RadioButton, "A", {}, 4, 4, 20, 10, CTL_GROUP},
            {11, K::RadioButton, "B", {}, 4, 14, 20, 10, 0},
            {-1, K::StaticRight, "label", {}, 30, 4, 30, 8, 0},
            {12, K::RadioButton, "C", {}, 4, 24, 20, 10, 0},
            {20, K::RadioButton, "X", {}, 4, 34, 20, 10, CTL_GROUP},
            {21, K::RadioButton, "Y", {}, 30, 34, 20, 10, 0},
            {30, K::Edit, "", {}, 30, 14, 30, 13, CTL_READONLY},
            {31, K::Edit, "", {}, 30, 44, 30, 13, CTL_DISABLED},
            {40, K::DropDownList, "", {"one", "two", "three"}, 70, 40, 40, 50, 0},
            {41, K::ListBox, "", {"p", "q"}, 4, 46, 20, 12, 0},
            {50, K::CheckBox, "check", {}, 60, 50, 30, 10, 0},
            {51, K::GroupBox, "frame", {}, 0, 0, 120, 60, 0},
        }};
}

// A dialog with one number field checked on OK, to exercise the CDialog paths.
class SampleDialog : public CDialog {
public:
    SampleDialog() : CDialog(SampleTemplate()) {}
    // Starts inside the 0 to 9 range, so OK passes on an untouched dialog. The cancel test relies
    // on this 5 to see that nothing was stored.
    int16_t number = 5;
    std::vector<std::pair<int, ControlNotify>> notes;

protected:
    // Serves both directions: opening the dialog puts number into edit 31, and OK reads the edit
    // back into number. The range check comes second because it judges the value that DDX_Text has
    // just transferred.
    void DoDataExchange(DataExchange &dx) override
    {
        DDX_Text(dx, 31, number);
        DDV_MinMaxInt(dx, number, 0, 9);
    }
    void OnNotify(int id, ControlNotify code) override { notes.emplace_back(id, code); }
};

} // namespace

TEST(DialogUnits, MapsWithRoundingFromTheBaseUnits)
{
    // A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY, rounded to
    // the nearest pixel with halves going up. So 1 across is 6 / 4 = 1.5, giving 2, and 14 down is
    // 14 * 13 / 8 = 22.75, giving 23.
    const DialogUnits u{6, 13};
    const std::vector<std::pair<int, int>> xs = {{0, 0}, {4, 6}, {1, 2}, {130, 195}, {187, 281}};
    for (auto [dlu, px] : xs)
        EXPECT_EQ(u.X(dlu), px) << dlu;
    const std::vector<std::pair<int, int>> ys = {{0, 0}, {8, 13}, {14, 23}, {6, 10}, {96, 156}};
    for (auto [dlu, px] : ys)
        EXPECT_EQ(u.Y(dlu), px) << dlu;
    EXPECT_EQ(u.Rect(130, 6, 50, 14), QRect(195, 10, 75, 23));
}

TEST(DialogUnits, BaseUnitsComeFromTheFontAverageWidthAndHeight)
{
    const QFont font = TemplateFont(SampleTemplate());
    const QFontMetrics fm(font);
    // The string holds 52 letters, so dividing its width by 26 gives twice the average. Adding 1
    // before halving rounds that average: a width of 338 gives 13, then 14 / 2 = 7 for an average
    // of 6.5.
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const DialogUnits u = DialogUnits::FromFont(font);
    EXPECT_EQ(u.baseX, (letters / 26 + 1) / 2);
    EXPECT_EQ(u.baseY, fm.height());
    EXPECT_EQ(font.pointSize(), 8);
}

TEST(DialogUnits, ClassicFaceKeepsTheUnitsItsLayoutsWereDrawnForAndItsFontFitsThem)
{
    // The units follow the font's pixel size, points * dpi / 72. That is why 8 points at 120 dpi
    // and 10 points at 96 dpi, both 13.3 pixels, share 8 by 16.
    const std::vector<std::tuple<int, double, int, int>> cases{
        {8, 96.0, 6, 13}, {8, 120.0, 8, 16}, {10, 96.0, 8, 16}, {8, 144.0, 9, 20}};
    for (auto [points, dpi, x, y] : cases) {
        const DialogUnits u = DialogUnits::Classic(points, dpi);
        EXPECT_EQ(u.baseX, x) << points << " " << dpi;
        EXPECT_EQ(u.baseY, y) << points << " " << dpi;
    }
    const DlgTemplate tpl = SampleTemplate();
    const QFont font = TemplateFont(tpl);
    const DialogUnits design = TemplateUnits(tpl, font);
    const DialogUnits measured = DialogUnits::FromFont(font);
    // The font actually used may be smaller than the design units but not larger, or texts would
    // outgrow the boxes laid out for them.
    EXPECT_LE(measured.baseX, design.baseX);
    EXPECT_LE(measured.baseY, design.baseY);
    // Another face is laid out in its own units.
    DlgTemplate other = tpl;
    other.fontFace = "DejaVu Sans Mono";
    const QFont mono = TemplateFont(other);
    // Holds even where this face is not installed: both sides then measure the same substitute
    // font.
    EXPECT_EQ(TemplateUnits(other, mono).baseX, DialogUnits::FromFont(mono).baseX);
}

TEST(DlgTemplateBuilder, PlacesEveryControlAtItsDialogUnits)
{
    QWidget host;
    const DlgTemplate tpl = SampleTemplate();
    TemplateControls *tc = BuildTemplate(tpl, &host);
    const DialogUnits u = tc->Units();
    EXPECT_EQ(host.size(), u.Size(120, 60));
    for (const DlgControl &c : tpl.controls) {
        if (c.id < 0)
            continue;
        QWidget *w = tc->Control(c.id);
        // Stops the test here, since the lines below dereference the widget.
        ASSERT_NE(w, nullptr) << c.id;
        const QRect r = u.Rect(c.x, c.y, c.cx, c.cy);
        EXPECT_EQ(w->pos(), r.topLeft()) << c.id;
        EXPECT_EQ(w->width(), r.width()) << c.id;
        // The template's 50 units for list 40 also cover the opened list, so the widget has to
        // come out lower than that.
        if (c.kind != K::DropDownList) // its height is the closed part only
            EXPECT_EQ(w->height(), r.height()) << c.id;
        else
            EXPECT_LT(w->height(), r.height());
    }
    EXPECT_EQ(tc->Control(999), nullptr);
}

TEST(DlgTemplateBuilder, CreatesTheWidgetOfEachKindWithItsFlags)
{
    QWidget host;
    TemplateControls *tc = BuildTemplate(SampleTemplate(), &host);
    auto *ok = tc->ControlAs<QPushButton>(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(tc->ControlAs<QPushButton>(IDCANCEL)->isDefault());
    EXPECT_NE(tc->ControlAs<QRadioButton>(10), nullptr);
    EXPECT_TRUE(tc->ControlAs<QLineEdit>(30)->isReadOnly());
    EXPECT_TRUE(tc->ControlAs<QLineEdit>(30)->isEnabled());
    EXPECT_FALSE(tc->ControlAs<QLineEdit>(31)->isEnabled());
    auto *list = tc->ControlAs<DropDownList>(40);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(2), "three");
    EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(tc->ControlAs<QListWidget>(41)->count(), 2);
    EXPECT_NE(tc->ControlAs<QCheckBox>(50), nullptr);
    EXPECT_NE(tc->ControlAs<QGroupBox>(51), nullptr);
    // The label has no usable id, so it is found by type. Exactly one QLabel also shows that no
    // other control brought a label of its own.
    const auto labels = host.findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "label");
    EXPECT_TRUE(labels[0]->alignment() & Qt::AlignRight);
}

// All five radios belong to one dialog, where Qt's automatic exclusivity among siblings would
// allow a single choice. The two groups must therefore be kept apart by the builder, for clicks
// and for arrow keys alike.
TEST(DlgTemplateBuilder, RadioGroupsRunFromOneGroupFlagToTheNext)
{
    QWidget host;
    TemplateControls *tc = BuildTemplate(SampleTemplate(), &host);
    // Any member names its group, not just the first. The result holds radio ids only, in template
    // order, without the label between 11 and 12.
    EXPECT_EQ(tc->RadioGroup(11), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(tc->RadioGroup(20), (std::vector<int>{20, 21}));

    QTest::mouseClick(tc->Control(11), Qt::LeftButton);
    QTest::mouseClick(tc->Control(21), Qt::LeftButton);
    // The index counts from 0 within the group, so radio 11 in {10, 11, 12} is 1. It is not the
    // id.
    EXPECT_EQ(tc->CheckedRadioIndex(10), 1);
    EXPECT_EQ(tc->CheckedRadioIndex(20), 1);
    QTest::mouseClick(tc->Control(12), Qt::LeftButton);
    QTest::mouseClick(tc->Control(12), Qt::LeftButton); // a second click keeps it checked
    EXPECT_FALSE(tc->ControlAs<QRadioButton>(11)->isChecked());
    EXPECT_EQ(tc->CheckedRadioIndex(10), 2);
    EXPECT_EQ(tc->CheckedRadioIndex(20), 1); // the other group is untouched

    // The arrow keys move the choice within the group, wrapping round.
    host.show();
    // 12 is the last of its group, so Down wraps to 10, index 0; Left from 10 then wraps back to
    // 12, index 2. Focus has to move along with the choice.
    QTest::keyClick(tc->Control(12), Qt::Key_Down);
    EXPECT_EQ(tc->CheckedRadioIndex(10), 0);
    EXPECT_EQ(host.focusWidget(), tc->Control(10));
    QTest::keyClick(tc->Control(10), Qt::Key_Left);
    EXPECT_EQ(tc->CheckedRadioIndex(10), 2);
    // Goes from 20 to 21, index 1, and must leave the first group at 2.
    QTest::keyClick(tc->Control(20), Qt::Key_Right);
    EXPECT_EQ(tc->CheckedRadioIndex(20), 1);
    EXPECT_EQ(tc->CheckedRadioIndex(10), 2);

    tc->SetCheckedRadioIndex(10, 7); // outside the group: none checked
    EXPECT_EQ(tc->CheckedRadioIndex(10), -1);
    tc->SetCheckedRadioIndex(10, 0);
    EXPECT_TRUE(tc->ControlAs<QRadioButton>(10)->isChecked());
}

TEST(DlgTemplateBuilder, ReportsClicksSelectionsAndCloseUps)
{
    // Declared before the host so that it outlives the widgets whose callback writes to it.
    std::vector<std::pair<int, ControlNotify>> notes;
    QWidget host;
    TemplateControls *tc = BuildTemplate(SampleTemplate(), &host, [&](int id, ControlNotify c) {
        notes.emplace_back(id, c);
    });
    // The list needs a visible window to take the focus and open its popup.
    host.show();
    tc->ControlAs<QAbstractButton>(50)->click();
    QTest::mouseClick(tc->Control(10), Qt::LeftButton);
    auto *list = tc->ControlAs<DropDownList>(40);
    list->setCurrentIndex(0); // by the program: no notification
    list->setFocus();
    // Moves from entry 0 to entry 1, a choice by the user, and so the only SelChange expected.
    QTest::keyClick(list, Qt::Key_Down);
    list->showPopup();
    // Closing the popup without a new choice reports CloseUp alone.
    list->hidePopup();
    const std::vector<std::pair<int, ControlNotify>> expected = {
        {50, ControlNotify::Clicked},
        {10, ControlNotify::Clicked},
        {40, ControlNotify::SelChange},
        {40, ControlNotify::CloseUp},
    };
    EXPECT_EQ(notes, expected);
}

TEST(CDialogTest, OkValidatesAndEndsOnlyWhenEveryFieldPasses)
{
    // Stands in for the real message box, which would wait for an answer when validation fails.
    MessageBoxRecorder boxes;
    SampleDialog dlg;
    // Open shows the dialog and returns, so the test can drive it step by step; DoModal would not
    // return before the dialog has ended.
    dlg.Open();
    EXPECT_EQ(dlg.Item<QLineEdit>(31)->text(), "5");
    dlg.Item<QLineEdit>(31)->setText("12");
    dlg.Item<QPushButton>(IDOK)->click();
    // 0 means no result yet: 12 is above 9, so OK reports the range and leaves the dialog open for
    // a correction.
    EXPECT_EQ(dlg.ResultCode(), 0);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(boxes.records.size(), 1u);
    EXPECT_EQ(boxes.records[0].text, "Please enter an integer between 0 and 9.");
    dlg.Item<QLineEdit>(31)->setText("7");
    dlg.Item<QPushButton>(IDOK)->click();
    EXPECT_EQ(dlg.ResultCode(), IDOK);
    EXPECT_EQ(dlg.number, 7);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(CDialogTest, CancelEscapeAndClosingTakeNothing)
{
    MessageBoxRecorder boxes;
    const std::vector<std::function<void(SampleDialog &)>> ways = {
        [](SampleDialog &d) { d.Item<QPushButton>(IDCANCEL)->click(); },
        [](SampleDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](SampleDialog &d) { d.close(); },
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        // Each way gets a fresh dialog, so a result left by one cannot pass for that of the next.
        SampleDialog dlg;
        dlg.Open();
        // 3 is a valid entry. If number is still 5 afterwards, the exchange was skipped, not
        // refused.
        dlg.Item<QLineEdit>(31)->setText("3");
        ways[i](dlg);
        EXPECT_EQ(dlg.ResultCode(), IDCANCEL) << i;
        EXPECT_EQ(dlg.number, 5) << i;
    }
    EXPECT_TRUE(boxes.records.empty());
}

TEST(CDialogTest, ModalHookDrivesTheOpenDialogAndNotificationsReachTheDialog)
{
    SampleDialog dlg;
    // The hook acts in place of the user once the dialog is visible. It is set for the whole
    // class, so the previous one is kept and put back at the end; otherwise later dialogs would
    // run this one.
    const CDialog::ModalHook previous = CDialog::SetModalHook([](CDialog &d) {
        EXPECT_TRUE(d.isVisible());
        d.Item<QAbstractButton>(50)->click();
        d.Item<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    CDialog::SetModalHook([](CDialog &) {}); // a hook that does not end counts as Cancel
    // The same object runs a second time, so the IDOK of the first run must not survive into this
    // result.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    CDialog::SetModalHook(previous);
    // Just the check box was reported: the OK click ends the dialog without reaching OnNotify, and
    // the second run clicked nothing.
    ASSERT_EQ(dlg.notes.size(), 1u);
    EXPECT_EQ(dlg.notes[0], std::make_pair(50, ControlNotify::Clicked));
}
