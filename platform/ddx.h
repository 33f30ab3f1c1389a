// SPDX-License-Identifier: GPL-3.0-or-later
// Data exchange between a dialog's values and its controls, with validation. Filling
// (saveAndValidate false) writes each value into its control; saving reads and checks them in
// call order. The first field that fails shows its message in a message box, gets the focus,
// and stops the exchange: the dialog stays open.
#ifndef TRAXIS_PLATFORM_DDX_H
#define TRAXIS_PLATFORM_DDX_H

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QWidget;
class TemplateControls;

// The validation messages, as the user sees them.
extern const char *const kPromptParseInt;      // "Please enter an integer."
extern const char *const kPromptParseReal;     // "Please enter a number."
extern const char *const kPromptIntRange;      // "Please enter an integer between %1 and %2."
extern const char *const kPromptRealRange;     // "Please enter a number between %1 and %2."

class DataExchange {
public:
    DataExchange(TemplateControls &controls, bool saveAndValidate)
        : controls_(controls), saveAndValidate_(saveAndValidate) {}

    bool SaveAndValidate() const { return saveAndValidate_; }
    bool Failed() const { return failed_; }
    // True while the exchange should go on (filling, or saving with nothing failed yet).
    bool Active() const { return !failed_; }

    // The control `id`, remembered as the field that a following validation reports on.
    QWidget *PrepareCtrl(int id);
    // Report `message` on the last prepared field: message box, focus (text selected), stop.
    void Fail(const QString &message);

    TemplateControls &Controls() const { return controls_; }

private:
    TemplateControls &controls_;
    bool saveAndValidate_;
    bool failed_ = false;
    QWidget *lastCtrl_ = nullptr;
};

// Text fields. Integers are decimal with an optional sign and blanks around; an integer that
// does not fit the value's type is refused as not an integer. Numbers are decimal with an
// optional fraction and exponent; infinities and NaN are refused.
void DDX_Text(DataExchange &dx, int id, int16_t &value);
void DDX_Text(DataExchange &dx, int id, uint16_t &value);
void DDX_Text(DataExchange &dx, int id, int32_t &value);
void DDX_Text(DataExchange &dx, int id, float &value);
void DDX_Text(DataExchange &dx, int id, double &value);
void DDX_Text(DataExchange &dx, int id, QString &value);

// An integer field with its range, bounds included: a text that is an integer outside the
// range gets the range message, also when it lies beyond what `value` can hold (-1 for an
// unsigned field, 32768 for a 16-bit one). `value` only takes a value inside the range.
void DDX_TextInRange(DataExchange &dx, int id, int16_t &value, long minValue, long maxValue);
void DDX_TextInRange(DataExchange &dx, int id, uint16_t &value, long minValue, long maxValue);
// Range checks on the value just exchanged, while saving; bounds included.
void DDV_MinMaxInt(DataExchange &dx, long value, long minValue, long maxValue);
void DDV_MinMaxUInt(DataExchange &dx, unsigned long value, unsigned long minValue,
                    unsigned long maxValue);
void DDV_MinMaxFloat(DataExchange &dx, float value, float minValue, float maxValue);
void DDV_MinMaxDouble(DataExchange &dx, double value, double minValue, double maxValue);

// Radio group starting at `firstId`: the position of the checked button, -1 for none.
void DDX_Radio(DataExchange &dx, int firstId, int16_t &value);
// Check box: false unchecked, true checked.
void DDX_Check(DataExchange &dx, int id, bool &value);
void DDX_Check(DataExchange &dx, int id, int16_t &value); // 0 unchecked, 1 checked
// List (drop-down or list box): the selected entry, -1 for none.
void DDX_CBIndex(DataExchange &dx, int id, int16_t &value);

// The parsers and bound formatting behind the functions above, for reuse and tests.
std::optional<long long> ParseInteger(const QString &text);
// A real number in plain decimal notation, with a point or the locale's decimal separator.
std::optional<double> ParseReal(const QString &text);
QString FormatFloatValue(double value, int significantDigits);
QString IntRangeMessage(long long minValue, long long maxValue);
QString RealRangeMessage(double minValue, double maxValue, int significantDigits);

#endif
