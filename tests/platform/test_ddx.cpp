// SPDX-License-Identifier: GPL-3.0-or-later
// Data exchange: parsing, the validation messages with their bounds, and what a failure does
// to the dialog (message, focus, exchange stopped).
#include "platform/ddx.h"
#include "platform/dlgtemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using K = ControlKind;

// The ids are what Exchange and the tests look controls up by: 10 to 13 are the edit fields, 20
// the check box and 30 the list. The list has two entries, so its valid indexes are 0 and 1.
DlgTemplate FieldsTemplate()
{
    return DlgTemplate{
        600, 100, 80, "Fields", 8, "MS Sans Serif", false,
        {
            {1, K::DefPushButton, "OK", {}, 60, 4, 30, 14, 0},
            {10, K::Edit, "", {}, 4, 4, 40, 13, 0},
            {11, K::Edit, "", {}, 4, 20, 40, 13, 0},
            {12, K::Edit, "", {}, 4, 36, 40, 13, 0},
            {13, K::Edit, "", {}, 4, 52, 40, 13, 0},
            {20, K::CheckBox, "c", {}, 50, 36, 30, 10, 0},
            {30, K::DropDownList, "", {"a", "b"}, 50, 52, 40, 40, 0},
        }};
}

// The field types matter as much as the ranges: 40000 does not fit `small` and -1 does not fit
// `count`, and both are refused before a range is looked at. A `pick` of -1 stands for no
// selection.
struct Values {
    int16_t small = 0;
    float real = 0.0f;
    uint16_t count = 0;
    int32_t wide = 0;
    bool flag = false;
    int16_t pick = -1;
};

// One routine serves both directions; the flag given to the DataExchange decides whether controls
// are filled or read. Each range check must directly follow the transfer of its field, because it
// judges the value just read and its failure is reported at that field. The order of fields also
// decides which failure is met first.
void Exchange(DataExchange &dx, Values &v)
{
    DDX_Text(dx, 10, v.small);
    DDV_MinMaxInt(dx, v.small, -100, 100);
    DDX_Text(dx, 11, v.real);
    DDV_MinMaxFloat(dx, v.real, 0.0f, 13.1f);
    DDX_Text(dx, 12, v.count);
    DDV_MinMaxUInt(dx, v.count, 0, 65530);
    // No range check follows, so the width of the type is the sole limit here.
    DDX_Text(dx, 13, v.wide);
    DDX_Check(dx, 20, v.flag);
    DDX_CBIndex(dx, 30, v.pick);
}

class DdxTest : public ::testing::Test {
protected:
    // The controls are built anew for each test, so texts and selections do not carry over from
    // one to the next.
    void SetUp() override { tc = BuildTemplate(FieldsTemplate(), &host); }
    QLineEdit *Edit(int id) { return tc->ControlAs<QLineEdit>(id); }
    // Reads the controls into `v` and tells whether all fields passed. On failure `v` is partly
    // updated: fields ahead of the failing one already hold their new values.
    bool Save(Values &v)
    {
        DataExchange dx(*tc, true);
        Exchange(dx, v);
        return !dx.Failed();
    }
    void SetTexts(const char *a, const char *b, const char *c, const char *d)
    {
        Edit(10)->setText(a);
        Edit(11)->setText(b);
        Edit(12)->setText(c);
        Edit(13)->setText(d);
    }

    QWidget host;
    TemplateControls *tc = nullptr;
    MessageBoxRecorder boxes;
};

} // namespace

TEST(DdxParse, Integers)
{
    struct Case {
        const char *text;
        std::optional<long long> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},       {"  42\t", 42}, {"-100", -100}, {"+7", 7},       {"", std::nullopt},
        {" ", std::nullopt}, {"-", std::nullopt}, {"1.5", std::nullopt}, {"12a", std::nullopt},
        {"1 2", std::nullopt}, {"0x10", std::nullopt}, {"99999999999999999999", 1LL << 40},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
}

// Makes `locale` the toolkit's default while it exists, and restores the one before however
// the test ends.
struct DefaultLocale {
    // `saved` is initialised before this body runs, and a default-constructed QLocale takes the
    // current default, so it holds the earlier locale by the time the new one is set.
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved); }
    QLocale saved;
};

TEST(DdxParse, Numbers)
{
    const DefaultLocale plain(QLocale::c()); // whatever the session running the tests uses
    struct Case {
        const char *text;
        std::optional<double> value;
    };
    // Texts the C library would take as numbers, such as "nan", "inf" and hexadecimal "0x1p3", are
    // refused, as is "1e999", which is beyond the range of a double.
    const std::vector<Case> cases = {
        {"13.1", 13.1}, {" -0.5 ", -0.5}, {"+2", 2.0},   {".25", 0.25},        {"3.", 3.0},
        {"1e3", 1000.0}, {"2.5E-1", 0.25}, {"", std::nullopt}, {".", std::nullopt},
        {"1e", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e999", std::nullopt}, {"0x1p3", std::nullopt}, {"1,5", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseReal(c.text), c.value) << c.text;
}

TEST(DdxParse, NumbersWithTheLocalesDecimalSeparator)
{
    // The toolkit's default locale as a German session has it.
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char *text;
        std::optional<double> value;
    };
    // The point is still accepted next to the comma, so "0.5" and "0,5" read alike. Group
    // separators are not: "1.234,5" is refused instead of being read as 1234.5.
    for (const Case &c : {Case{"0,5", 0.5}, Case{" -1,25 ", -1.25}, Case{"0.5", 0.5}, Case{",25", 0.25},
                          Case{"1,5e3", 1500.0}, Case{"1.234,5", std::nullopt}, Case{"1,2,3", std::nullopt},
                          Case{",", std::nullopt}}) {
        EXPECT_EQ(ParseReal(c.text), c.value) << c.text;
    }
    // Where the separator is the point, a comma stays refused.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The switch to English needs no guard of its own, because `german` still holds the locale
    // from before the test and restores that one.
    EXPECT_EQ(ParseReal("0,5"), std::nullopt);
    EXPECT_EQ(ParseReal("0.5"), 0.5);
}

TEST(DdxMessages, BoundsAreFilledInAsShown)
{
    EXPECT_EQ(IntRangeMessage(500, 32767), "Please enter an integer between 500 and 32767.");
    EXPECT_EQ(IntRangeMessage(-100, 100), "Please enter an integer between -100 and 100.");
    EXPECT_EQ(RealRangeMessage(-100000.0f, 100000.0f, 6),
              "Please enter a number between -100000 and 100000.");
    // 13.1f is stored as roughly 13.1000004; the bound has to appear as the 13.1 a user would
    // type.
    EXPECT_EQ(RealRangeMessage(0.0f, 13.1f, 6), "Please enter a number between 0 and 13.1.");
    EXPECT_EQ(FormatFloatValue(0.5f, 6), "0.5");
    EXPECT_EQ(FormatFloatValue(0.0f, 6), "0");
}

TEST_F(DdxTest, FillWritesEveryControl)
{
    Values v{-12, 0.5f, 65530, 123456, true, 1};
    DataExchange dx(*tc, false);
    Exchange(dx, v);
    EXPECT_EQ(Edit(10)->text(), "-12");
    EXPECT_EQ(Edit(11)->text(), "0.5");
    EXPECT_EQ(Edit(12)->text(), "65530");
    EXPECT_EQ(Edit(13)->text(), "123456");
    EXPECT_TRUE(tc->ControlAs<QCheckBox>(20)->isChecked());
    EXPECT_EQ(tc->ControlAs<QComboBox>(30)->currentIndex(), 1);
    // The list ends at index 1, and entry 1 is still selected from the first fill, so the second
    // one has to clear it.
    v.pick = 9; // outside the list: nothing selected
    DataExchange again(*tc, false);
    Exchange(again, v);
    EXPECT_EQ(tc->ControlAs<QComboBox>(30)->currentIndex(), -1);
}

TEST_F(DdxTest, SaveReadsBackWhenEveryFieldPasses)
{
    // The first three texts sit exactly on a bound, which shows that bounds are inclusive, and the
    // first has blanks around it. -70000 would not fit in 16 bits.
    SetTexts(" -100 ", "13.1", "0", "-70000");
    tc->ControlAs<QCheckBox>(20)->setChecked(true);
    tc->ControlAs<QComboBox>(30)->setCurrentIndex(0);
    Values v;
    ASSERT_TRUE(Save(v));
    EXPECT_EQ(v.small, -100);
    EXPECT_FLOAT_EQ(v.real, 13.1f);
    EXPECT_EQ(v.count, 0);
    EXPECT_EQ(v.wide, -70000);
    EXPECT_TRUE(v.flag);
    EXPECT_EQ(v.pick, 0);
    EXPECT_TRUE(boxes.records.empty());
}

TEST_F(DdxTest, FirstFailingFieldGivesItsMessageTakesTheFocusAndStopsTheExchange)
{
    struct Case {
        const char *texts[4];
        int failingId;
        const char *message;
    };
    // The "x" texts after a failing field would raise messages of their own if the exchange went
    // on. 65531 fits the unsigned 16-bit field and so gets the range message, whereas -1 does not
    // fit and gets the plain one.
    const std::vector<Case> cases = {
        {{"abc", "x", "x", "x"}, 10, "Please enter an integer."},
        {{"101", "x", "x", "x"}, 10, "Please enter an integer between -100 and 100."},
        {{"40000", "1", "1", "1"}, 10, "Please enter an integer."}, // does not fit the field
        {{"5", "x", "1", "1"}, 11, "Please enter a number."},
        {{"5", "13.2", "1", "1"}, 11, "Please enter a number between 0 and 13.1."},
        {{"5", "-0.1", "1", "1"}, 11, "Please enter a number between 0 and 13.1."},
        {{"5", "1", "65531", "1"}, 12, "Please enter an integer between 0 and 65530."},
        {{"5", "1", "-1", "1"}, 12, "Please enter an integer."},
        {{"5", "1", "1", "1.0"}, 13, "Please enter an integer."},
    };
    host.show();
    for (const Case &c : cases) {
        // The recorder gathers messages for the whole test, so it is emptied to let the count
        // below apply to this case alone.
        boxes.records.clear();
        SetTexts(c.texts[0], c.texts[1], c.texts[2], c.texts[3]);
        Values v;
        // A marker no case types into the last field. It must survive even in the last case, where
        // that field itself is refused.
        v.wide = 77;
        EXPECT_FALSE(Save(v)) << c.message;
        ASSERT_EQ(boxes.records.size(), 1u) << c.message; // only the first failure reports
        EXPECT_EQ(boxes.records[0].text, c.message);
        // QWidget::focusWidget names the child last given the focus within `host`, so the check
        // does not depend on the window being active.
        EXPECT_EQ(host.focusWidget(), tc->Control(c.failingId)) << c.message;
        // Setting a text in a QLineEdit clears its selection, so a selection found here was made
        // while the failure was handled.
        EXPECT_TRUE(Edit(c.failingId)->hasSelectedText() || Edit(c.failingId)->text().isEmpty());
        EXPECT_EQ(v.wide, 77) << c.message; // nothing after the failing field was read
    }
}

TEST_F(DdxTest, AnUntouchedNumberGivesBackExactlyTheValueItWasFilledWith)
{
    // These need more digits than are shown, so reading the shown text would change them.
    const std::vector<float> values = {4002 * 0.00025f, 52398 * 0.00025f, 12345.678f};
    for (float original : values) {
        Values v{0, original, 0, 0, false, 0};
        DataExchange fill(*tc, false);
        Exchange(fill, v);
        // Overwrites the value so that the original can come back only through the control.
        v.real = -1.0f;
        Values saved = v;
        DataExchange save(*tc, true);
        // Calls the transfer alone, without the range check in Exchange, because 12345.678 lies
        // above the 13.1 allowed there.
        DDX_Text(save, 11, saved.real);
        // Compared exactly on purpose: a tolerance could hide the loss from going through the
        // shown text. To six digits 12345.678 reads 12345.7, which is another float.
        EXPECT_EQ(saved.real, original) << Edit(11)->text().toStdString();
        // Once the text is edited, the text counts, even when it reads as the same number.
        Edit(11)->setText(Edit(11)->text() + "0");
        DataExchange edited(*tc, true);
        DDX_Text(edited, 11, saved.real);
        // The fallback of -2.0 makes the comparison fail if the edited text cannot be parsed,
        // since none of the values is negative.
        EXPECT_EQ(saved.real, static_cast<float>(ParseReal(Edit(11)->text()).value_or(-2.0)))
            << original;
    }
}
