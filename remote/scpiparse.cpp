// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpiparse.h"

#include <cctype>

namespace {

// Newline is not counted as space here, so one inside a message reaches the parser as an ordinary
// byte and is refused outside strings and blocks.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// The cast matters: a char may be negative for bytes from 0x80 up, and passing a negative value to
// the cctype functions is undefined.
bool IsMnemonicChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// A read position over text it does not own; the viewed bytes must outlive it. The parse functions
// share one Cursor by reference, so each continues exactly where the previous one stopped.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    // Gives '\0' past the end, which lets the header loops stop without a separate end test. A
    // real zero byte looks the same, so code that must tell them apart asks AtEnd().
    char Peek(size_t ahead = 0) const
    {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    // Does no bounds check: callers first make sure through Peek() or AtEnd() that a character is
    // left.
    char Take() { return text_[pos_++]; }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(text_[pos_]))
            ++pos_;
    }
    size_t Left() const { return text_.size() - pos_; }
    // Needs n <= Left(). substr would shorten the view by itself, but pos_ would still move past
    // the end and Left() would then wrap to a huge value.
    std::string_view TakeBytes(size_t n)
    {
        const std::string_view s = text_.substr(pos_, n);
        pos_ += n;
        return s;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Reads either a common command ("*IDN?" gives one mnemonic, IDN, with common and query set) or a
// colon-separated path (":SYST:EXIT" gives SYST and EXIT with absolute set). The '?' must follow
// directly; after a space it would be read as a parameter.
bool ParseHeader(Cursor &c, ScpiUnit &unit, std::string &error)
{
    if (c.Peek() == '*') {
        c.Take();
        unit.common = true;
        std::string name;
        while (IsMnemonicChar(c.Peek()))
            name += c.Take();
        if (name.empty()) {
            error = "no command after '*'";
            return false;
        }
        unit.mnemonics.push_back(name);
    } else {
        if (c.Peek() == ':') {
            c.Take();
            unit.absolute = true;
        }
        for (;;) {
            std::string name;
            while (IsMnemonicChar(c.Peek()))
                name += c.Take();
            // Catches an empty header as well as a doubled or trailing colon, since a name must
            // follow each one.
            if (name.empty()) {
                error = "a header needs a mnemonic here";
                return false;
            }
            unit.mnemonics.push_back(name);
            if (c.Peek() != ':')
                break;
            c.Take();
        }
    }
    if (c.Peek() == '?') {
        c.Take();
        unit.query = true;
    }
    return true;
}

bool ParseString(Cursor &c, ScpiParam &param, std::string &error)
{
    const char quote = c.Take();
    param.kind = ScpiParam::Kind::String;
    for (;;) {
        if (c.AtEnd()) {
            error = "a string is not closed";
            return false;
        }
        const char ch = c.Take();
        if (ch == quote) {
            // A doubled quote stands for one quote character, so "a""b" yields a"b. The other kind
            // of quote is plain text within the string.
            if (c.Peek() != quote)
                return true;
            c.Take();
        }
        param.text += ch;
    }
}

// Reads "#", a digit count, the length and then that many raw bytes: in "#15hello" one digit says
// 5, and "hello" is the text. ParseParams has already seen that a digit follows the '#', so both
// opening Take() calls are in range.
bool ParseBlock(Cursor &c, ScpiParam &param, std::string &error)
{
    c.Take(); // '#'
    param.kind = ScpiParam::Kind::Block;
    const char digits = c.Take();
    if (digits == '0') { // indefinite length: the rest of the message
        param.text = std::string(c.TakeBytes(c.Left()));
        return true;
    }
    const int n = digits - '0';
    if (c.Left() < static_cast<size_t>(n)) {
        error = "a block header is cut short";
        return false;
    }
    // At most nine digits are read, so the length stays below 1,000,000,000 and cannot overflow.
    uint64_t length = 0;
    for (int i = 0; i < n; ++i) {
        const char d = c.Take();
        if (d < '0' || d > '9') {
            error = "a block length has a character that is not a digit";
            return false;
        }
        length = length * 10 + static_cast<uint64_t>(d - '0');
    }
    // Must come before TakeBytes, which relies on the bytes being there.
    if (length > c.Left()) {
        error = "a block is shorter than its length says";
        return false;
    }
    param.text = std::string(c.TakeBytes(static_cast<size_t>(length)));
    return true;
}

// Takes everything up to a comma, semicolon or the end. Spaces inside the token are kept and those
// after it trimmed, so "1 MHz ," gives "1 MHz".
bool ParseToken(Cursor &c, ScpiParam &param, std::string &error)
{
    param.kind = ScpiParam::Kind::Token;
    while (!c.AtEnd() && c.Peek() != ',' && c.Peek() != ';') {
        const char ch = c.Peek();
        if (ch == '"' || ch == '\'' || static_cast<unsigned char>(ch) < 0x20 ||
            static_cast<unsigned char>(ch) >= 0x7f) {
            // Tab and carriage return fall in the control range tested above but are let through
            // as spaces.
            if (!IsSpace(ch)) {
                error = "a parameter has a character that is not allowed there";
                return false;
            }
        }
        param.text += c.Take();
    }
    while (!param.text.empty() && IsSpace(param.text.back()))
        param.text.pop_back();
    // Reached for a missing parameter, as in "1,,2" or after a trailing comma.
    if (param.text.empty()) {
        error = "a parameter is empty";
        return false;
    }
    return true;
}

// Picks the parameter kind by its first character. A '#' opens a block only when a digit follows,
// so "#HFF" stays a token. It returns at the first thing that is not a comma and leaves judging
// that to ParseScpiMessage.
bool ParseParams(Cursor &c, ScpiUnit &unit, std::string &error)
{
    for (;;) {
        c.SkipSpace();
        ScpiParam param;
        const char ch = c.Peek();
        bool ok;
        if (ch == '"' || ch == '\'')
            ok = ParseString(c, param, error);
        else if (ch == '#' && std::isdigit(static_cast<unsigned char>(c.Peek(1))))
            ok = ParseBlock(c, param, error);
        else
            ok = ParseToken(c, param, error);
        if (!ok)
            return false;
        unit.params.push_back(std::move(param));
        c.SkipSpace();
        if (c.Peek() != ',')
            return true;
        c.Take();
    }
}

} // namespace

// Splits a message into units at semicolons; empty units are skipped, so "" and ";;" succeed with
// nothing added. On failure error is set, and the units parsed before the bad one remain in the
// list.
bool ParseScpiMessage(std::string_view message, std::vector<ScpiUnit> &units, std::string &error)
{
    Cursor c(message);
    for (;;) {
        c.SkipSpace();
        if (c.AtEnd())
            return true;
        if (c.Peek() == ';') {
            c.Take();
            continue;
        }
        ScpiUnit unit;
        if (!ParseHeader(c, unit, error))
            return false;
        if (!c.AtEnd() && c.Peek() != ';') {
            if (!IsSpace(c.Peek())) {
                error = "a header has a character that is not allowed there";
                return false;
            }
            c.SkipSpace();
            // Space after a header does not promise a parameter: "RUN ;" is a complete unit.
            if (!c.AtEnd() && c.Peek() != ';' && !ParseParams(c, unit, error))
                return false;
        }
        c.SkipSpace();
        // Catches leftovers after a finished parameter, such as the 5 in "'abc' 5".
        if (!c.AtEnd() && c.Peek() != ';') {
            error = "a unit does not end where it should";
            return false;
        }
        units.push_back(std::move(unit));
    }
}

// Turns a pattern into nodes for MatchNode. For "[SENSe#]:FREQuency" the first node is optional
// and numbered with short length 4, the second is required, also with short length 4. Long forms
// are stored in upper case, because matching compares upper-cased input against them.
std::vector<ScpiNode> ParseScpiPattern(std::string_view pattern)
{
    std::vector<ScpiNode> nodes;
    bool optional = false;
    size_t i = 0;
    while (i < pattern.size()) {
        const char ch = pattern[i];
        if (ch == '[') {
            optional = true;
            ++i;
            continue;
        }
        if (ch == ']') {
            optional = false;
            ++i;
            continue;
        }
        if (ch == ':') {
            ++i;
            continue;
        }
        ScpiNode node;
        node.optional = optional;
        bool lower = false;
        while (i < pattern.size() && IsMnemonicChar(pattern[i])) {
            const char p = pattern[i++];
            if (std::islower(static_cast<unsigned char>(p)))
                lower = true;
            else if (!lower)
                ++node.shortLength;
            node.longForm += Upper(p);
        }
        if (i < pattern.size() && pattern[i] == '#') {
            node.numbered = true;
            ++i;
        }
        if (!lower)
            node.shortLength = node.longForm.size();
        nodes.push_back(std::move(node));
    }
    return nodes;
}

namespace {

// Accepts the short or the long form and nothing between: for FREQuency, "freq" and "FREQUENCY"
// match but "FREQU" does not. Trailing digits are split off only for a numbered node; elsewhere
// they count as part of the name.
bool MatchNode(const ScpiNode &node, std::string_view word, int &number)
{
    size_t end = word.size();
    if (node.numbered)
        while (end > 0 && std::isdigit(static_cast<unsigned char>(word[end - 1])))
            --end;
    const std::string_view name = word.substr(0, end);
    const std::string_view digits = word.substr(end);
    if (name.size() != node.shortLength && name.size() != node.longForm.size())
        return false;
    for (size_t k = 0; k < name.size(); ++k)
        if (Upper(name[k]) != node.longForm[k])
            return false;
    // A numbered mnemonic typed without digits means number 1.
    number = 1;
    if (!digits.empty()) {
        // Four digits at most keep the number within 9999.
        if (digits.size() > 4)
            return false;
        number = 0;
        for (char d : digits)
            number = number * 10 + (d - '0');
    }
    return true;
}

// Matches the nodes from p against the words from t by backtracking: an optional node is first
// tried as typed, then as left out. On success numbers has gained one entry for each numbered
// node, in pattern order; on failure it is back at its size on entry.
bool MatchFrom(const std::vector<ScpiNode> &pattern, size_t p, const std::vector<std::string> &typed,
               size_t t, std::vector<int> &numbers)
{
    if (p == pattern.size())
        return t == typed.size();
    const size_t mark = numbers.size();
    int number = 1;
    if (t < typed.size() && MatchNode(pattern[p], typed[t], number)) {
        if (pattern[p].numbered)
            numbers.push_back(number);
        if (MatchFrom(pattern, p + 1, typed, t + 1, numbers))
            return true;
        numbers.resize(mark);
    }
    if (pattern[p].optional) {
        // A numbered node left out still adds its default, so the positions in numbers do not
        // depend on what was typed.
        if (pattern[p].numbered)
            numbers.push_back(1);
        if (MatchFrom(pattern, p + 1, typed, t, numbers))
            return true;
        numbers.resize(mark);
    }
    return false;
}

} // namespace

// Matches only when all typed words are used up. Results are appended, so numbers left over from
// an earlier call would stay in front.
bool MatchScpiHeader(const std::vector<ScpiNode> &pattern, const std::vector<std::string> &typed,
                     std::vector<int> &numbers)
{
    return MatchFrom(pattern, 0, typed, 0, numbers);
}

// Matches one word against a one-node pattern. The number pointer may be null and is written only
// on a match.
bool MatchScpiWord(std::string_view word, std::string_view mnemonic, int *number)
{
    const std::vector<ScpiNode> nodes = ParseScpiPattern(mnemonic);
    int n = 1;
    if (nodes.size() != 1 || !MatchNode(nodes[0], word, n))
        return false;
    if (number)
        *number = n;
    return true;
}

// Consumes input up to the end of one message and keeps an unfinished one in current_ for the next
// call. One input may hold several messages, so the caller repeats until None. The block states
// mirror ParseBlock, so that newlines among block bytes do not cut the message.
ScpiMessageSplitter::Result ScpiMessageSplitter::Next(std::string_view &input, std::string &message)
{
    while (!input.empty()) {
        const char ch = input.front();
        input.remove_prefix(1);
        // While discarding, quotes and blocks are not tracked: the first newline ends the
        // oversized message, which is reported only then.
        if (state_ == State::Discard) {
            if (ch == '\n') {
                state_ = State::Plain;
                return Result::Oversized;
            }
            continue;
        }
        // Only the bytes of a block may hold a newline: a quote left open ends with the line.
        if (ch == '\n' && state_ != State::BlockLength && state_ != State::BlockBytes) {
            if (!current_.empty() && current_.back() == '\r')
                current_.pop_back();
            message.swap(current_);
            current_.clear();
            state_ = State::Plain;
            return Result::Message;
        }
        // Tested after the newline check, so a message of exactly limit_ bytes still passes when
        // its newline comes next.
        if (current_.size() >= limit_) {
            current_.clear();
            current_.shrink_to_fit();
            // Within a block the overflowing byte can itself be a newline; it then ends the
            // discard at once.
            state_ = ch == '\n' ? State::Plain : State::Discard;
            if (state_ == State::Plain)
                return Result::Oversized;
            continue;
        }
        current_ += ch;
        switch (state_) {
        case State::Plain:
            if (ch == '"' || ch == '\'') {
                state_ = State::Quoted;
                quote_ = ch;
            } else if (ch == '#') {
                state_ = State::BlockDigits;
            }
            break;
        case State::Quoted:
            if (ch == quote_)
                state_ = State::Plain; // a doubled quote opens again at once
            break;
        case State::BlockDigits:
            if (ch >= '1' && ch <= '9') {
                lengthDigits_ = ch - '0';
                blockLeft_ = 0;
                state_ = State::BlockLength;
            } else {
                state_ = State::Plain; // #0 (to the end of the message) or not a block
            }
            break;
        case State::BlockLength:
            if (ch < '0' || ch > '9') {
                state_ = State::Plain; // not a block after all: the parser will say so
                break;
            }
            blockLeft_ = blockLeft_ * 10 + static_cast<uint64_t>(ch - '0');
            // An empty block ("#10") must skip BlockBytes, which decrements before it tests and
            // would wrap from zero.
            if (--lengthDigits_ == 0)
                state_ = blockLeft_ == 0 ? State::Plain : State::BlockBytes;
            break;
        case State::BlockBytes:
            if (--blockLeft_ == 0)
                state_ = State::Plain;
            break;
        case State::Discard:
            break;
        }
    }
    return Result::None;
}
