// SPDX-License-Identifier: GPL-3.0-or-later
// The syntax of remote-control messages, free of any command: a message (one line) splits into
// program units separated by ';', each a header (mnemonics joined by ':', or a common command
// starting with '*'), an optional '?' and parameters separated by ','. Incoming bytes are cut
// into messages at the newline, except inside definite-length blocks, and
// a message longer than the limit is dropped up to its newline.
#ifndef TRAXIS_REMOTE_SCPIPARSE_H
#define TRAXIS_REMOTE_SCPIPARSE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One parameter as sent: character or numeric data (`text` trimmed), a quoted string (`text`
// without its quotes, doubled quotes made single) or a block (`text` its bytes).
struct ScpiParam {
    enum class Kind : uint8_t { Token, String, Block };
    Kind kind = Kind::Token;
    std::string text;
};

struct ScpiUnit {
    bool common = false;   // *IDN? and the like
    bool absolute = false; // the header began with ':'
    bool query = false;
    std::vector<std::string> mnemonics; // as typed (a common command: one, without '*')
    std::vector<ScpiParam> params;
};

// Parses one message (no terminator). False at the first unit that breaks the syntax: `units`
// then holds the units before it, and `error` says what is wrong.
bool ParseScpiMessage(std::string_view message, std::vector<ScpiUnit> &units, std::string &error);

// One mnemonic of a header pattern: `CHANnel#` has the long form CHANNEL, the short form CHAN
// (its capitals) and takes a number; a pattern node in brackets may be left out.
struct ScpiNode {
    std::string longForm;  // upper case
    size_t shortLength = 0;
    bool numbered = false;
    bool optional = false;
};
// Splits a pattern such as ":CHANnel#:SCALe" or ":SYSTem:ERRor[:NEXT]".
std::vector<ScpiNode> ParseScpiPattern(std::string_view pattern);
// Matches typed mnemonics against a pattern, case-insensitively, in short or long form. The
// numbers of numbered nodes (1 when left out) are appended to `numbers`.
bool MatchScpiHeader(const std::vector<ScpiNode> &pattern, const std::vector<std::string> &typed,
                     std::vector<int> &numbers);
// Matches one word of character data against a mnemonic such as "ASCii" or "CHANnel#"
// (number in `number`, 1 when left out).
bool MatchScpiWord(std::string_view word, std::string_view mnemonic, int *number = nullptr);

// Cuts a byte stream into messages. A newline ends a message unless it lies in the bytes of a
// definite-length block (`#NLLL...`); a carriage return before
// the newline is dropped. A message that grows past `limit` bytes is dropped together with
// everything up to the next newline, and reported as oversized when that newline comes.
class ScpiMessageSplitter {
public:
    explicit ScpiMessageSplitter(size_t limit) : limit_(limit) {}
    enum class Result : uint8_t { None, Message, Oversized };
    // Consumes bytes from `input` (advancing it) until a message ends or the input runs out.
    Result Next(std::string_view &input, std::string &message);
    // Bytes of the message being gathered.
    size_t Pending() const { return current_.size(); }

private:
    enum class State : uint8_t { Plain, Quoted, BlockDigits, BlockLength, BlockBytes, Discard };
    size_t limit_;
    std::string current_;
    State state_ = State::Plain;
    char quote_ = 0;
    int lengthDigits_ = 0;
    uint64_t blockLeft_ = 0;
};

#endif
