// The templates as built on this desktop: every control's text fits the part of the control
// it is drawn in, and the bars keep the layout their dialog units give them.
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

#include <functional>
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

// A bar's texts fit in the bar's own font, a dialog's in the font its control was given.
void ExpectTextsFit(const char *name, const QWidget &host, bool bar)
{
    for (const QWidget *w : host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect room = ControlTextRect(w);
        if (room.isEmpty())
            continue;
        if (bar) {
            EXPECT_EQ(w->font(), host.font()) << name << " " << w->objectName().toStdString();
        }
        EXPECT_TRUE(w->rect().contains(room)) << name << " " << w->objectName().toStdString();
        const QFontMetrics fm(w->font());
        for (const QString &text : TextsOf(w))
            EXPECT_LE(fm.horizontalAdvance(text), room.width())
                << name << ": \"" << text.toStdString() << "\" in " << w->objectName().toStdString();
    }
}

// A bar's controls stay in their template's order along the row, none over the next, all
// inside the bar.
void ExpectRowInOrder(const TemplateControls &tc, const QWidget &host)
{
    const DlgTemplate &tpl = tc.Template();
    int right = 0;
    for (const QWidget *w : host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        EXPECT_GE(w->x(), right) << w->objectName().toStdString();
        right = w->geometry().right() + 1;
    }
    EXPECT_LE(right, host.width());
    EXPECT_GE(host.width(), tc.Units().X(tpl.cx));
}

} // namespace

TEST(TemplateLayout, BarControlsGrowForTheirTextsAndMoveTheRestAlong)
{
    for (const DlgTemplate *tpl : {&SweepBarTemplate(), &ChannelBarTemplate()}) {
        QWidget host;
        TemplateControls *tc = BuildTemplate(*tpl, &host);
        ExpectRowInOrder(*tc, host);
    }
    // The sweep bar's smallest buttons hold three characters in its font.
    QWidget host;
    TemplateControls *tc = BuildTemplate(SweepBarTemplate(), &host);
    const QWidget *fast = tc->Control(IDC_LOC_FAST_LEFT);
    EXPECT_GE(ControlTextRect(fast).width(), QFontMetrics(host.font()).horizontalAdvance(QStringLiteral("<<-")));
    EXPECT_GT(fast->width(), tc->Units().X(10));
}

TEST(TemplateLayout, EveryControlTextFitsItsControl)
{
    for (const NamedTemplate &t : AllTemplates()) {
        QWidget host;
        BuildTemplate(t.get(), &host);
        ExpectTextsFit(t.name, host, t.get().child);
    }
}

TEST(TemplateLayout, ListEntriesFilledInLaterFitTheClosedPart)
{
    // The texts the program puts into the bars' rate and range lists at start-up.
    const std::vector<std::pair<int, QStringList>> cases{
        {IDC_SWEEP_RATE, {"100.0 S", " 10.0 mS", "500.0 mS", "  1.0 mS", "100.0 uS", " 50.0 uS"}},
        {IDC_RANGE_1, {"   30 V FS", "  200 mV FS", " 1000 mV FS", "   10 V FS"}},
    };
    for (const auto &[id, texts] : cases) {
        QWidget host;
        const DlgTemplate &tpl = id == IDC_SWEEP_RATE ? SweepBarTemplate() : ChannelBarTemplate();
        TemplateControls *tc = BuildTemplate(tpl, &host);
        auto *list = tc->ControlAs<QComboBox>(id);
        ASSERT_NE(list, nullptr);
        list->clear();
        list->addItems(texts);
        ExpectTextsFit(tpl.id == IDD_SWEEPBAR ? "sweep bar" : "channel bar", host, true);
        ExpectRowInOrder(*tc, host);
    }
}
