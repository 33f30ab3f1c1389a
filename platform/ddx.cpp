// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ddx.h"

#include <QLocale>

#include "platform/dlgtemplate.h"
#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <charconv>
#include <cmath>
#include <limits>

// Moves values between a dialog's variables and its widgets, in the one direction a DataExchange
// object is built for. Text and number fields go through ExchangeText, which differs per type only
// in the formatter and parser handed to it. The calls share two things through the DataExchange:
// the failed state, which turns later exchanges and checks into no-ops, and the last prepared
// control, which Fail reports on. A range check must therefore directly follow the exchange of its
// own field. Real number fields also keep state on the widget itself, because filling and saving
// use separate DataExchange objects.
const char *const kPromptParseInt = "Please enter an integer.";
const char *const kPromptParseReal = "Please enter a number.";
const char *const kPromptIntRange = "Please enter an integer between %1 and %2.";
const char *const kPromptRealRange = "Please enter a number between %1 and %2.";

namespace {

// Significant digits of the bounds and of the values shown, as for float and double.
constexpr int kFloatDigits = std::numeric_limits<float>::digits10;
constexpr int kDoubleDigits = std::numeric_limits<double>::digits10;

// Only space and tab count as blank; a newline or no-break space stays in the text, and the number
// parsers then refuse it.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString Trimmed(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// A widget of another kind, or null, reads as empty text, which the number parsers refuse.
QString TextOf(QWidget *w)
{
    if (auto *e = dynamic_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = dynamic_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *b = dynamic_cast<QAbstractButton *>(w))
        return b->text();
    return {};
}

// Other widget kinds are left alone. A combo box that is not editable only changes if one of its
// entries matches the text.
void SetTextOf(QWidget *w, const QString &text)
{
    if (auto *e = dynamic_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *c = dynamic_cast<QComboBox *>(w))
        c->setCurrentText(text);
    else if (auto *b = dynamic_cast<QAbstractButton *>(w))
        b->setText(text);
}

// One text field: `format` writes the value when filling; when saving, `parse` reads the text
// and gives no value for text the field cannot take, which fails with `prompt`.
template <class T, class Format, class Parse>
void ExchangeText(DataExchange &dx, int id, T &value, Format format, Parse parse, const char *prompt)
{
    if (!dx.Active())
        return;
    // Prepared before parsing, so that a failure here or in the range check that follows points at
    // this field. A missing control leaves `value` as it was.
    QWidget *w = dx.PrepareCtrl(id);
    if (!w)
        return;
    if (!dx.SaveAndValidate()) {
        SetTextOf(w, format(value));
        return;
    }
    const std::optional<T> parsed = parse(TextOf(w));
    if (!parsed) {
        dx.Fail(QString::fromLatin1(prompt));
        return;
    }
    // Reached only after a successful parse, so refused text never overwrites the old value.
    value = *parsed;
}

// Also used with long long by ExchangeIntegerInRange. There the limits check never refuses
// anything, because ParseInteger caps its result far below that type's limits.
template <class Int> void ExchangeInteger(DataExchange &dx, int id, Int &value)
{
    const auto format = [](Int v) { return QString::number(v); };
    const auto parse = [](const QString &text) -> std::optional<Int> {
        const std::optional<long long> parsed = ParseInteger(text);
        // A value the field cannot hold is refused rather than wrapped.
        if (!parsed || *parsed < static_cast<long long>(std::numeric_limits<Int>::min())
            || *parsed > static_cast<long long>(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return static_cast<Int>(*parsed);
    };
    ExchangeText(dx, id, value, format, parse, kPromptParseInt);
}

// A number field remembers the text it was filled with and the exact value behind it: the
// text shows fewer digits than the value may have, and reading it back unchanged must not
// alter a value the user never touched.
constexpr const char *kFilledText = "traxisFilledText";
// Held as a double, which represents every float exactly, so one property serves both field types.
constexpr const char *kFilledValue = "traxisFilledValue";

// Saving compares the control's text with the text left by the fill and, if they match, takes the
// stored value instead of parsing. For example, the float 1234567 is shown with 6 digits as
// "1.23457e+06"; parsing that would turn it into 1234570.
template <class Real> void ExchangeReal(DataExchange &dx, int id, Real &value, int digits)
{
    QWidget *w = dx.Active() ? dx.Controls().Control(id) : nullptr;
    if (w && dx.SaveAndValidate() && w->property(kFilledText).isValid()
        && TextOf(w) == w->property(kFilledText).toString()) {
        // This path skips ExchangeText, so the control has to be prepared here for a following
        // range check to report on the right field.
        dx.PrepareCtrl(id);
        value = static_cast<Real>(w->property(kFilledValue).toDouble());
        return;
    }
    const auto format = [digits](Real v) { return FormatFloatValue(v, digits); };
    const auto parse = [](const QString &text) -> std::optional<Real> {
        const std::optional<double> parsed = ParseReal(text);
        // The limit is that of the target type: "1e39" is a valid double but too large for a
        // float, so a float field refuses it with the parse prompt.
        if (!parsed || std::fabs(*parsed) > static_cast<double>(std::numeric_limits<Real>::max()))
            return std::nullopt;
        return static_cast<Real>(*parsed);
    };
    ExchangeText(dx, id, value, format, parse, kPromptParseReal);
    if (w && !dx.SaveAndValidate()) {
        // The text is read back from the control rather than formatted again, so the later
        // comparison uses what the widget really holds.
        w->setProperty(kFilledText, TextOf(w));
        w->setProperty(kFilledValue, static_cast<double>(value));
    }
}

// The text is read as a wide integer, so that the range, not the value's type, decides.
template <class Int>
void ExchangeIntegerInRange(DataExchange &dx, int id, Int &value, long minValue, long maxValue)
{
    long long wide = value;
    ExchangeInteger(dx, id, wide);
    // After a parse failure the user has already seen a message, so the range check must not add a
    // second one.
    if (!dx.SaveAndValidate() || !dx.Active())
        return;
    if (wide < minValue || wide > maxValue) {
        dx.Fail(IntRangeMessage(minValue, maxValue));
        return;
    }
    // The range check is what makes this cast lossless, so callers must pass bounds that
    // themselves fit `Int`.
    value = static_cast<Int>(wide);
}

} // namespace

QWidget *DataExchange::PrepareCtrl(int id)
{
    // A null result is stored too, so a failure is never reported on the field before this one.
    lastCtrl_ = controls_.Control(id);
    return lastCtrl_;
}

void DataExchange::Fail(const QString &message)
{
    // Nothing in the class resets this, so another attempt at saving needs a new DataExchange.
    failed_ = true;
    QWidget *window = lastCtrl_ ? lastCtrl_->window() : nullptr;
    ShowMessageBox(message, MB_ICONEXCLAMATION, window);
    if (!lastCtrl_)
        return;
    lastCtrl_->setFocus(Qt::OtherFocusReason);
    if (auto *e = dynamic_cast<QLineEdit *>(lastCtrl_))
        e->selectAll();
}

std::optional<long long> ParseInteger(const QString &text)
{
    const QString t = Trimmed(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    // Covers empty text, blanks only, and a sign without digits.
    if (i == t.size())
        return std::nullopt;
    long long magnitude = 0;
    constexpr long long kCap = 1LL << 40; // far beyond any field; keeps the sum from overflowing
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return std::nullopt;
        // Once the cap is reached the value stays there: "99999999999999" ends as 1099511627776
        // (2^40). The loop still visits the remaining characters, so a stray letter after many
        // digits is refused.
        magnitude = std::min(kCap, magnitude * 10 + (t[i].unicode() - u'0'));
    }
    return negative ? -magnitude : magnitude;
}

std::optional<double> ParseReal(const QString &text)
{
    QString t = Trimmed(text);
    // The locale's decimal separator is as good as the point ("0,5" under a German locale),
    // but never beside one: "1.234,5" is refused rather than guessed at.
    const QString separator = QLocale().decimalPoint();
    // With a comma as separator, "1,234,5" is not converted because it has two of them, and the
    // scan below then refuses the comma.
    if (separator.size() == 1 && separator != QStringLiteral(".") && !t.contains(u'.')
        && t.count(separator) == 1)
        t.replace(separator, QStringLiteral("."));
    // Only plain decimal notation: sign, digits with an optional point, optional exponent.
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digitsFrom = [&](qsizetype &k) {
        const qsizetype start = k;
        while (k < n && t[k] >= u'0' && t[k] <= u'9')
            ++k;
        return k - start;
    };
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    // The sign is left out of the conversion, since std::from_chars does not accept a leading
    // plus; a minus is applied to the result at the end.
    const qsizetype numberStart = i;
    qsizetype mantissaDigits = digitsFrom(i);
    if (i < n && t[i] == u'.') {
        ++i;
        mantissaDigits += digitsFrom(i);
    }
    // Digits on either side of the point are enough, so "5." and ".5" pass while "." and "-" do
    // not.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        if (digitsFrom(i) == 0)
            return std::nullopt;
    }
    // Anything left over refuses the whole text, so "12abc" does not pass as 12.
    if (i != n)
        return std::nullopt;
    // The scan has let through only ASCII characters, so the Latin-1 conversion loses nothing.
    const QByteArray latin = t.mid(numberStart).toLatin1();
    double magnitude = 0.0;
    const auto [end, ec] = std::from_chars(latin.constData(), latin.constData() + latin.size(),
                                           magnitude, std::chars_format::general);
    // Text can be well formed and still not fit a double, such as "1e999".
    if (ec != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(magnitude))
        return std::nullopt;
    return numberStart > 0 && t[0] == u'-' ? -magnitude : magnitude;
}

// The output always has a point, whatever the locale, and ParseReal accepts a point under every
// locale. Trailing zeros are dropped: 0.5 gives "0.5".
QString FormatFloatValue(double value, int significantDigits)
{
    return QString::asprintf("%.*g", significantDigits, value);
}

QString IntRangeMessage(long long minValue, long long maxValue)
{
    return QString::fromLatin1(kPromptIntRange).arg(minValue).arg(maxValue);
}

QString RealRangeMessage(double minValue, double maxValue, int significantDigits)
{
    return QString::fromLatin1(kPromptRealRange)
        .arg(FormatFloatValue(minValue, significantDigits),
             FormatFloatValue(maxValue, significantDigits));
}

void DDX_Text(DataExchange &dx, int id, int16_t &value) { ExchangeInteger(dx, id, value); }
void DDX_Text(DataExchange &dx, int id, uint16_t &value) { ExchangeInteger(dx, id, value); }
void DDX_Text(DataExchange &dx, int id, int32_t &value) { ExchangeInteger(dx, id, value); }
void DDX_Text(DataExchange &dx, int id, float &value) { ExchangeReal(dx, id, value, kFloatDigits); }
void DDX_Text(DataExchange &dx, int id, double &value)
{
    ExchangeReal(dx, id, value, kDoubleDigits);
}

void DDX_Text(DataExchange &dx, int id, QString &value)
{
    const auto same = [](const QString &v) { return v; };
    // Accepts any text unchanged, blanks included, so the prompt passed below is never shown.
    const auto any = [](const QString &text) -> std::optional<QString> { return text; };
    ExchangeText(dx, id, value, same, any, "");
}

void DDX_TextInRange(DataExchange &dx, int id, int16_t &value, long minValue, long maxValue)
{
    ExchangeIntegerInRange(dx, id, value, minValue, maxValue);
}

void DDX_TextInRange(DataExchange &dx, int id, uint16_t &value, long minValue, long maxValue)
{
    ExchangeIntegerInRange(dx, id, value, minValue, maxValue);
}

// The exchange has already stored `value` by now; a failure stops the dialog's exchange but does
// not restore the earlier value.
void DDV_MinMaxInt(DataExchange &dx, long value, long minValue, long maxValue)
{
    if (dx.SaveAndValidate() && dx.Active() && (value < minValue || value > maxValue))
        dx.Fail(IntRangeMessage(minValue, maxValue));
}

void DDV_MinMaxUInt(DataExchange &dx, unsigned long value, unsigned long minValue,
                    unsigned long maxValue)
{
    // Builds the message itself because IntRangeMessage takes signed bounds, which cannot hold
    // every unsigned long where that type has 64 bits.
    if (dx.SaveAndValidate() && dx.Active() && (value < minValue || value > maxValue))
        dx.Fail(QString::fromLatin1(kPromptIntRange).arg(minValue).arg(maxValue));
}

void DDV_MinMaxFloat(DataExchange &dx, float value, float minValue, float maxValue)
{
    // Written as a negated "inside" test so that NaN fails, as every comparison with it is false.
    // NaN can get this far from an untouched field, whose stored value is not parsed.
    if (dx.SaveAndValidate() && dx.Active() && !(value >= minValue && value <= maxValue))
        dx.Fail(RealRangeMessage(minValue, maxValue, kFloatDigits));
}

void DDV_MinMaxDouble(DataExchange &dx, double value, double minValue, double maxValue)
{
    if (dx.SaveAndValidate() && dx.Active() && !(value >= minValue && value <= maxValue))
        dx.Fail(RealRangeMessage(minValue, maxValue, kDoubleDigits));
}

// If the first button is missing, `value` stays unchanged in both directions.
void DDX_Radio(DataExchange &dx, int firstId, int16_t &value)
{
    if (!dx.Active() || !dx.PrepareCtrl(firstId))
        return;
    if (dx.SaveAndValidate())
        value = static_cast<int16_t>(dx.Controls().CheckedRadioIndex(firstId));
    else
        dx.Controls().SetCheckedRadioIndex(firstId, value);
}

void DDX_Check(DataExchange &dx, int id, bool &value)
{
    if (!dx.Active())
        return;
    // A control that is not a button is treated like a missing one, leaving `value` unchanged.
    auto *b = dynamic_cast<QAbstractButton *>(dx.PrepareCtrl(id));
    if (!b)
        return;
    if (dx.SaveAndValidate())
        value = b->isChecked();
    else
        b->setChecked(value);
}

// Goes through the bool overload, so any non-zero value fills as checked and comes back as 1: a 5
// is saved as 1.
void DDX_Check(DataExchange &dx, int id, int16_t &value)
{
    bool checked = value != 0;
    DDX_Check(dx, id, checked);
    if (dx.SaveAndValidate() && dx.Active())
        value = checked ? 1 : 0;
}

void DDX_CBIndex(DataExchange &dx, int id, int16_t &value)
{
    if (!dx.Active())
        return;
    QWidget *w = dx.PrepareCtrl(id);
    if (auto *c = dynamic_cast<QComboBox *>(w)) {
        // An index outside the list selects nothing: 7 in a list of 5 entries becomes -1, and
        // saving then returns -1 unless the user picks an entry.
        if (dx.SaveAndValidate())
            value = static_cast<int16_t>(c->currentIndex());
        else
            c->setCurrentIndex(value >= 0 && value < c->count() ? value : -1);
    } else if (auto *l = dynamic_cast<QListWidget *>(w)) {
        if (dx.SaveAndValidate())
            value = static_cast<int16_t>(l->currentRow());
        else
            l->setCurrentRow(value >= 0 && value < l->count() ? value : -1);
    }
}
