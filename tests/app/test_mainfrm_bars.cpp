// SPDX-License-Identifier: GPL-3.0-or-later
// The two bars and the status panes as the running program shows them: each control's id,
// kind and text or entries, the state OnCreate leaves them in, and panes wide enough for
// their sizing texts.
#include "app_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>

#include "resources/dlg_bars.h"
#include "resources/strings.h"

namespace {

// Compares tables of expected ids, texts and entries with the controls of the frame the fixture
// provides. The first test looks controls up in their bar by id and widget type, and stops at a
// null result before using it. The range lists are the exception: their entries are read from the
// bar's template. The second test pairs each sizing string with its pane and measures it in the
// status bar's font.
QStringList Items(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

TEST_F(AppTest, BarsHoldTheirControlsWithTheirTexts)
{
    struct Button {
        CDialogBar *bar;
        int id;
        const char *text;
    };
    const Button buttons[] = {
        {frame->SweepBar(), IDC_SINGLE_SWEEP, "S Swp"}, {frame->SweepBar(), IDC_RUN_PAUSE, "Run/Stp"},
        {frame->SweepBar(), IDC_ERASE, "Erase"},        {frame->SweepBar(), IDC_LOG, "Log"},
        {frame->SweepBar(), IDC_LOC_FAST_LEFT, "<<-"},  {frame->SweepBar(), IDC_LOC_LEFT, "<-"},
        {frame->SweepBar(), IDC_LOC_RIGHT, "->"},       {frame->SweepBar(), IDC_LOC_FAST_RIGHT, "->>"},
        {frame->ChannelBar(), IDC_READOUT_CH1, "CH 1"}, {frame->ChannelBar(), IDC_READOUT_CH2, "CH 2"},
    };
    for (const Button &b : buttons) {
        // QAbstractButton is the common base of push, check and radio buttons, so one table covers
        // them all; the CH 1 readout is fetched again as a QRadioButton further down.
        auto *button = b.bar->Controls().ControlAs<QAbstractButton>(b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.id;
    }
    struct List {
        CDialogBar *bar;
        int id;
        QStringList items;
    };
    // Entries are compared whole, in order and with their spaces: the blank before Fall is part of
    // the text, and trimming it would fail here.
    const List lists[] = {
        {frame->SweepBar(), IDC_TRIG_MODE, {"Off", "Rise", " Fall"}},
        {frame->SweepBar(), IDC_TRIG_SOURCE, {"CH 1", "CH 2", "EXT"}},
        {frame->ChannelBar(), IDC_COUPLING_1, {"AC", "DC"}},
        {frame->ChannelBar(), IDC_COUPLING_2, {"AC", "DC"}},
    };
    for (const List &l : lists) {
        auto *box = l.bar->Controls().ControlAs<QComboBox>(l.id);
        ASSERT_NE(box, nullptr) << l.id;
        EXPECT_EQ(Items(box), l.items) << l.id;
    }
    // The range lists start from their template texts (the driver's types other than 1
    // refill them at start-up); both lists offer the same ranges.
    const QStringList ranges{"10  V/Div",  "5 V/Div",    "2  V/Div",   "1  V/Div",
                             "500 mV/Div", "200 mV/Div", "100 mV/Div", "50   mV/Div"};
    // The entries come from the template because the live boxes may already hold others; of the
    // live ones only the presence of a combo box under the id is checked.
    for (int id : {IDC_RANGE_1, IDC_RANGE_2}) {
        const DlgControl *range = ChannelBarTemplate().Find(id);
        ASSERT_NE(range, nullptr) << id;
        QStringList items;
        for (const std::string &s : range->items)
            items << QString::fromStdString(s);
        EXPECT_EQ(items, ranges) << id;
        EXPECT_NE(frame->ChannelBar()->Controls().ControlAs<QComboBox>(id), nullptr) << id;
    }
    EXPECT_NE(frame->SweepBar()->Controls().ControlAs<QComboBox>(IDC_SWEEP_RATE), nullptr);

    // The labels, the read-only Loc box showing 0, and CH 1 chosen for the readouts.
    QStringList labels;
    for (QLabel *label : frame->SweepBar()->findChildren<QLabel *>()) {
        labels << label->text();
        EXPECT_TRUE(label->alignment() & Qt::AlignRight) << label->text().toStdString();
    }
    // Sorting makes the result independent of the order in which the labels are found, while an
    // extra label would still fail the comparison.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Loc", "Trig"}));
    auto *loc = frame->SweepBar()->Controls().ControlAs<QLineEdit>(IDC_LOC_BOX);
    ASSERT_NE(loc, nullptr);
    EXPECT_TRUE(loc->isReadOnly());
    EXPECT_EQ(loc->text(), QStringLiteral("0"));
    auto *ch1 = frame->ChannelBar()->Controls().ControlAs<QRadioButton>(IDC_READOUT_CH1);
    ASSERT_NE(ch1, nullptr);
    EXPECT_TRUE(ch1->isChecked());
    EXPECT_EQ(frame->SweepBar()->WindowId(), 61);
    EXPECT_EQ(frame->ChannelBar()->WindowId(), 71);
}

TEST_F(AppTest, StatusPanesAreWideEnoughForTheirSizingTexts)
{
    const int sizing[] = {IDS_PANE_STATE, IDS_PANE_X1, IDS_PANE_Y1, IDS_PANE_X2, IDS_PANE_Y2};
    const char *texts[] = {"Sweep  St ", "XXX.XXX SS", "XXX.XXX SS", "XXX.XXX SS", "XXX.XXX SS"};
    const QFontMetrics fm(frame->statusBar()->font());
    // Pane 0 is the message pane and is left out of the tables, so they are indexed by pane - 1:
    // pane 3 takes sizing[2], IDS_PANE_Y1, and the label named pane3.
    for (int pane = 1; pane <= 5; ++pane) {
        EXPECT_EQ(LoadStringResource(sizing[pane - 1]), QString::fromUtf8(texts[pane - 1]));
        auto *label = frame->statusBar()->findChild<QLabel *>(QStringLiteral("pane%1").arg(pane));
        ASSERT_NE(label, nullptr) << pane;
        // The minimum width is tested because the present width also depends on how the layout
        // shares out the frame.
        EXPECT_GE(label->minimumWidth(), fm.horizontalAdvance(QString::fromUtf8(texts[pane - 1]))) << pane;
    }
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("Ready"));
}
