// SPDX-License-Identifier: GPL-3.0-or-later
// The templates as built on this desktop: every control's text fits the part of the control
// it is drawn in, in the font of its dialog or bar, and controls that grew for their texts
// moved the rest of their row along without running into anything.
#include "acquisition/ui.h"
#include "platform/dlgtemplate.h"
#include "resources/dlg_about.h"
#include "resources/dlg_bars.h"
#include "resources/dlg_csetchn.h"
#include "resources/dlg_setswp.h"
#include "resources/dlg_spsetup.h"
#include "resources/dlg_swpvw.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct NamedTemplate {
    const char *name;
    std::function<const DlgTemplate &()> get;
};

const std::vector<NamedTemplate> &AllTemplates()
{
    static const std::vector<NamedTemplate> all{
        {"sweep bar", SweepBarTemplate},         {"channel bar", ChannelBarTemplate},
        {"channel setup", ChannelSetupTemplate}, {"sweep setup", SweepSetupTemplate},
        {"sweep view", SweepViewTemplate},       {"spectrum setup", SpectrumSetupTemplate},
        {"about", AboutTemplate},
    };
    return all;
}

QStringList TextsOf(const QWidget *w)
{
    if (auto *combo = dynamic_cast<const QComboBox *>(w)) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    if (auto *button = dynamic_cast<const QAbstractButton *>(w))
        return {button->text()};
    if (auto *group = dynamic_cast<const QGroupBox *>(w))
        return {group->title()};
    if (auto *label = dynamic_cast<const QLabel *>(w))
        return {label->text()};
    return {};
}

// Every text fits its control in the font of the dialog or bar that holds it.
void ExpectTextsFit(const char *name, const QWidget &host)
{
    for (const QWidget *w : host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect room = ControlTextRect(w);
        if (room.isEmpty())
            continue;
        EXPECT_EQ(w->font(), host.font()) << name << " " << w->objectName().toStdString();
        EXPECT_TRUE(w->rect().contains(room)) << name << " " << w->objectName().toStdString();
        const QFontMetrics fm(w->font());
        for (const QString &text : TextsOf(w))
            EXPECT_LE(fm.horizontalAdvance(text), room.width())
                << name << ": \"" << text.toStdString() << "\" in " << w->objectName().toStdString();
    }
}

// Controls that stood apart in the template still do, one that stood left of another still
// does, a frame still holds what it held, and everything is inside the host.
void ExpectLayoutKept(const char *name, const TemplateControls &tc, const QWidget &host)
{
    const DlgTemplate &tpl = tc.Template();
    const std::vector<QWidget *> &built = tc.Widgets();
    ASSERT_EQ(built.size(), tpl.controls.size()) << name;
    for (size_t i = 0; i < built.size(); ++i) {
        const QRect a = built[i]->geometry();
        EXPECT_TRUE(host.rect().contains(a)) << name << " " << i;
        const DlgControl &ca = tpl.controls[i];
        const QRect ta = tc.Units().Rect(ca.x, ca.y, ca.cx, ca.cy);
        for (size_t j = 0; j < built.size(); ++j) {
            const DlgControl &cb = tpl.controls[j];
            const QRect b = built[j]->geometry();
            const QRect tb = tc.Units().Rect(cb.x, cb.y, cb.cx, cb.cy);
            if (cb.kind == ControlKind::GroupBox && tb.contains(ta)) {
                EXPECT_TRUE(b.contains(a)) << name << ": frame " << j << " lost " << i;
                continue;
            }
            const bool rowsMeet = a.top() <= b.bottom() && b.top() <= a.bottom();
            if (i == j || !rowsMeet || ta.left() >= tb.left())
                continue;
            EXPECT_LE(a.left(), b.left()) << name << " " << i << " " << j;
            if (ta.right() < tb.left()) {
                EXPECT_LT(a.right(), b.left()) << name << ": " << i << " runs into " << j;
            }
        }
    }
    EXPECT_GE(host.width(), tc.Units().X(tpl.cx)) << name;
    EXPECT_EQ(host.height(), tc.Units().Y(tpl.cy)) << name;
}

} // namespace

TEST(TemplateLayout, EveryControlTextFitsItsControlInItsHostsFont)
{
    for (const NamedTemplate &t : AllTemplates()) {
        QWidget host;
        TemplateControls *tc = BuildTemplate(t.get(), &host);
        ExpectTextsFit(t.name, host);
        ExpectLayoutKept(t.name, *tc, host);
    }
}

TEST(TemplateLayout, SmallButtonsGrowForTheirTextsAndMoveTheRestOfTheRowAlong)
{
    // The location buttons of the sweep bar and of the sweep setup dialog are 10 units wide,
    // too narrow for three characters in our fonts.
    for (const DlgTemplate *tpl : {&SweepBarTemplate(), &SweepSetupTemplate()}) {
        QWidget host;
        TemplateControls *tc = BuildTemplate(*tpl, &host);
        const QWidget *fast = tc->Control(IDC_LOC_FAST_LEFT);
        ASSERT_NE(fast, nullptr);
        EXPECT_GE(ControlTextRect(fast).width(),
                  QFontMetrics(host.font()).horizontalAdvance(QStringLiteral("<<-")));
        EXPECT_GT(fast->width(), tc->Units().X(10));
        std::vector<int> xs;
        for (int id : {IDC_LOC_BOX, IDC_LOC_FAST_LEFT, IDC_LOC_LEFT, IDC_LOC_RIGHT, IDC_LOC_FAST_RIGHT})
            xs.push_back(tc->Control(id)->x());
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << tpl->id;
    }
}

TEST(TemplateLayout, ListEntriesFilledInLaterFitTheClosedPart)
{
    // The texts the program puts into the rate and range lists of the bars and dialogs.
    const QStringList rates{"100.0 S", " 10.0 mS", "500.0 mS", "  1.0 mS", "100.0 uS", " 50.0 uS"};
    const QStringList ranges{"   30 V FS", "  200 mV FS", " 1000 mV FS", "   10 V FS"};
    const std::vector<std::tuple<const char *, const DlgTemplate *, int, QStringList>> cases{
        {"sweep bar", &SweepBarTemplate(), IDC_SWEEP_RATE, rates},
        {"channel bar", &ChannelBarTemplate(), IDC_RANGE_1, ranges},
        {"sweep setup", &SweepSetupTemplate(), SweepSetupIds::RateList, rates},
        {"channel setup", &ChannelSetupTemplate(), ChannelSetupIds::RangeList, ranges},
    };
    for (const auto &[name, tpl, id, texts] : cases) {
        QWidget host;
        TemplateControls *tc = BuildTemplate(*tpl, &host);
        auto *list = tc->ControlAs<QComboBox>(id);
        ASSERT_NE(list, nullptr) << name;
        list->clear();
        list->addItems(texts);
        ExpectTextsFit(name, host);
        ExpectLayoutKept(name, *tc, host);
    }
}

TEST(TemplateLayout, AFrameWidensForWhatGrewInsideItAndMovesAlongWithTheRow)
{
    using K = ControlKind;
    const DlgTemplate tpl{
        900, 120, 40, "Frame", 8, "MS Sans Serif", false,
        {
            {10, K::PushButton, "A much longer text", {}, 4, 4, 10, 12, 0},
            {11, K::GroupBox, "Frame", {}, 20, 0, 50, 30, 0},
            {12, K::CheckBox, "A check box with a long text", {}, 24, 10, 20, 10, 0},
            {13, K::PushButton, "OK", {}, 80, 4, 30, 14, 0},
        }};
    QWidget host;
    TemplateControls *tc = BuildTemplate(tpl, &host);
    ExpectTextsFit("frame", host);
    ExpectLayoutKept("frame", *tc, host);
    EXPECT_GT(tc->Control(11)->x(), tc->Units().X(20));
    EXPECT_GT(host.width(), tc->Units().X(120));
}
