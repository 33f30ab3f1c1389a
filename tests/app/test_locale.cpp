// SPDX-License-Identifier: GPL-3.0-or-later
// The window program in a session whose locale writes numbers with a decimal comma: every
// number it writes keeps its point, and what it saves loads back.
#include "app_fixture.h"

#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <gmock/gmock.h>

#include <clocale>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/clipboard.h"
#include "platform/dlgtemplate.h"
#include "platform/mdichild.h"
#include "resources/dlg_csetchn.h"
#include "resources/dlg_setswp.h"
#include "spectrum/wspecvw.h"

namespace {

// Lines of `text` (CR LF) that do not match `line`.
std::vector<std::string> Mismatches(const std::string &text, const std::string &line)
{
    const std::regex pattern(line);
    std::vector<std::string> bad;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        if (!std::regex_match(l, pattern))
            bad.push_back(l);
    return bad;
}

class CommaLocaleTest : public AppTest {
protected:
    void SetUp() override
    {
        // The C library in the session's locale, as the toolkit leaves it for a user when the
        // application object is made (the program's start-up then takes the "C" numbers back:
        // each test starts as the first one did, and leaves the locale as it found it).
        savedNumeric_ = std::setlocale(LC_NUMERIC, nullptr);
        ASSERT_NE(std::setlocale(LC_NUMERIC, TRAXIS_COMMA_LOCALE), nullptr);
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 0.25);
        ASSERT_STREQ(text, "0,25");
        AppTest::SetUp();
    }

    void TearDown() override
    {
        AppTest::TearDown();
        std::setlocale(LC_NUMERIC, savedNumeric_.c_str());
    }

    std::string savedNumeric_;

    CWspecView *ActiveSpectrumView() const
    {
        CMDIChildWnd *active = frame->MDIGetActive();
        return active ? dynamic_cast<CWspecView *>(active->GetActiveView()) : nullptr;
    }
};

TEST_F(CommaLocaleTest, SavedConfigurationKeepsItsPointsAndLoadsBack)
{
    CTraxisDoc *first = Live();
    SetSweepDelay(0.25f, first->sweepSettings);
    first->channelSettings[0].offsetVolts = -1.25f;
    first->channelSettings[1].calGain = 1.5f;
    const QString path = FilePath(QStringLiteral("comma.cfg"));
    promptAnswer = path;
    ASSERT_TRUE(frame->RunCommand(ID_SAVE_CFG_AS));
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("\r\n0.25\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n-1.25\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << text;

    SetSweepDelay(0.0f, first->sweepSettings);
    ASSERT_TRUE(frame->RunCommand(ID_OPEN_CFG));
    EXPECT_TRUE(boxes->records.empty()) << boxes->records.front().text.toStdString();
    ASSERT_NE(Live(), nullptr);
    EXPECT_FLOAT_EQ(Live()->sweepSettings.delaySeconds, 0.25f);
    EXPECT_FLOAT_EQ(Live()->channelSettings[0].offsetVolts, -1.25f);
    EXPECT_FLOAT_EQ(Live()->channelSettings[1].calGain, 1.5f);
    // A file saved in the "C" locale (as the headless mode writes them) loads as well.
    const QString plain = QStringLiteral(TRAXIS_TEST_DATA_DIR "/../files/default.cfg");
    promptAnswer = plain;
    ASSERT_TRUE(frame->RunCommand(ID_OPEN_CFG));
    EXPECT_TRUE(boxes->records.empty()) << boxes->records.front().text.toStdString();
}

TEST_F(CommaLocaleTest, CopyTextTheLogAndTheSweepBarUsePoints)
{
    // On screen: the rate list of the sweep bar.
    auto *rates = frame->SweepBar()->Controls().ControlAs<QComboBox>(IDC_SWEEP_RATE);
    ASSERT_NE(rates, nullptr);
    ASSERT_GT(rates->count(), 0);
    for (int i = 0; i < rates->count(); ++i)
        EXPECT_EQ(rates->itemText(i).indexOf(QLatin1Char(',')), -1) << rates->itemText(i).toStdString();
    EXPECT_EQ(rates->currentText().trimmed(), QStringLiteral("10.0 mS"));

    ASSERT_TRUE(RunUntilSweepComplete());
    const std::string number = R"( *-?[0-9]+\.[0-9]{6})";
    ASSERT_TRUE(frame->RunCommand(ID_EDIT_COPY));
    const std::string scope = GetClipboardText();
    EXPECT_EQ(std::count(scope.begin(), scope.end(), '\n'), Live()->sweepSettings.sweepLength);
    EXPECT_THAT(Mismatches(scope, number + "," + number + "," + number + "\r"), ::testing::IsEmpty());

    // The log record's first line has its five fields before the time stamp.
    logFileState().logBaseName = FilePath(QStringLiteral("run00000")).toStdString();
    std::string error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    const std::string log = ReadFile(QString::fromStdString(logFileState().logBaseName));
    const std::string head = log.substr(0, log.find('\n'));
    EXPECT_TRUE(std::regex_match(head, std::regex(R"(SWP0, +2, +500, +200000, +0\.000000, .*\r)")))
        << head;

    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    ASSERT_NE(ActiveSpectrumView(), nullptr);
    ASSERT_TRUE(RunUntilSweepComplete());
    SetClipboardText("nothing yet");
    ASSERT_TRUE(frame->RunCommand(ID_EDIT_COPY));
    const std::string spectrum = GetClipboardText();
    const std::string level = R"( *-?[0-9]+\.[0-9]{3})";
    EXPECT_GT(std::count(spectrum.begin(), spectrum.end(), '\n'), 100);
    EXPECT_THAT(Mismatches(spectrum, level + "," + level + "\r"), ::testing::IsEmpty());
}

TEST_F(CommaLocaleTest, DialogsTakeTheDecimalCommaAsWellAsThePoint)
{
    // Qt's own locale follows the session's, as for a user.
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    struct Case {
        int command;
        int field;
        const char *text;
    };
    for (const Case c : {Case{ID_SETUP_SWEEP, SweepSetupIds::DelayEdit, "0,5"},
                         Case{ID_SETUP_CHANNEL1, ChannelSetupIds::OffsetEdit, "-1,25"},
                         Case{ID_SETUP_CHANNEL1, ChannelSetupIds::OffsetEdit, "2.5"}}) {
        const CDialog::ModalHook previous = CDialog::SetModalHook([&](CDialog &dialog) {
            dialog.Item<QLineEdit>(c.field)->setText(QString::fromLatin1(c.text));
            dialog.Item<QAbstractButton>(IDOK)->click();
        });
        ASSERT_TRUE(frame->RunCommand(c.command));
        CDialog::SetModalHook(previous);
        EXPECT_TRUE(boxes->records.empty()) << c.text << ": " << boxes->records.front().text.toStdString();
        boxes->records.clear();
    }
    EXPECT_FLOAT_EQ(Live()->sweepSettings.delaySeconds, 0.5f);
    EXPECT_FLOAT_EQ(Live()->channelSettings[0].offsetVolts, 2.5f);

    // Files keep their points.
    const QString path = FilePath(QStringLiteral("typed.cfg"));
    promptAnswer = path;
    ASSERT_TRUE(frame->RunCommand(ID_SAVE_CFG_AS));
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("\r\n0.5\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << text;
}

} // namespace
