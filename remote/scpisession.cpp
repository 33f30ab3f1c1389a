// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpisession.h"

#include "remote/scpiinstrument.h"

namespace {

struct KnownError {
    int code;
    const char *text;
};

// Searched by code. A code that is not listed still goes into the queue, but with an empty text:
// -300 would be sent as `-300,""`.
constexpr KnownError kErrors[] = {
    {0, "No error"},
    {-100, "Command error"},
    {-102, "Syntax error"},
    {-108, "Parameter not allowed"},
    {-109, "Missing parameter"},
    {-113, "Undefined header"},
    {-114, "Header suffix out of range"},
    {-200, "Execution error"},
    {-222, "Data out of range"},
    {-224, "Illegal parameter value"},
    {-230, "Data corrupt or stale"},
    {-350, "Queue overflow"},
};

// Bits of the standard event status register.
constexpr uint8_t kOperationComplete = 0x01;
constexpr uint8_t kQueryError = 0x04;
constexpr uint8_t kDeviceError = 0x08;
constexpr uint8_t kExecutionError = 0x10;
constexpr uint8_t kCommandError = 0x20;

// Longest added text of an error: the queue's 32 entries stay small.
constexpr size_t kMaxInfo = 200;

} // namespace

const char *ScpiErrorText(int code)
{
    for (const KnownError &e : kErrors)
        if (e.code == code)
            return e.text;
    return "";
}

void ScpiErrorQueue::Push(int code, std::string_view info)
{
    if (entries_.size() >= kCapacity) {
        // The entry loses its own text too. Further errors rewrite the same last entry, so the 31
        // oldest are kept as they came.
        entries_.back() = Entry{-350, {}};
        return;
    }
    // The text goes out inside a quoted string on one line: quotes doubled, controls dropped.
    std::string clean;
    // The limit counts characters before quotes are doubled, so the stored text can reach 400. The
    // cast keeps bytes from 0x80 up from turning negative and passing for controls.
    for (char c : info.substr(0, kMaxInfo)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
        clean += c;
        if (c == '"')
            clean += '"';
    }
    entries_.push_back(Entry{code, std::move(clean)});
}

std::string ScpiErrorQueue::Pop()
{
    if (entries_.empty())
        return "0,\"No error\"";
    // Moved out before pop_front destroys the entry. With the info FOO, code -113 gives
    // `-113,"Undefined header;FOO"`.
    const Entry e = std::move(entries_.front());
    entries_.pop_front();
    std::string text = std::to_string(e.code) + ",\"" + ScpiErrorText(e.code);
    if (!e.info.empty())
        text += ";" + e.info;
    return text + "\"";
}

ScpiSession::ScpiSession(ScpiInstrument &instrument) : instrument_(instrument) {}

// The hundreds of the code choose the status bit: -113 sets kCommandError, -222 kExecutionError.
// The bit is set even when the queue is full and the error itself is lost.
void ScpiSession::AddError(int code, std::string_view info)
{
    errors.Push(code, info);
    if (code <= -100 && code > -200)
        eventStatus |= kCommandError;
    else if (code <= -200 && code > -300)
        eventStatus |= kExecutionError;
    else if (code <= -300 && code > -400)
        eventStatus |= kDeviceError;
    else if (code <= -400 && code > -500)
        eventStatus |= kQueryError;
}

void ScpiSession::Receive(std::string_view bytes)
{
    inbox_.append(bytes);
    Run();
}

// Moves an offset instead of erasing the front, so many small sends do not shift a large reply
// each time.
void ScpiSession::Consume(size_t bytes)
{
    outputSent_ += bytes;
    if (outputSent_ >= output_.size()) {
        output_.clear();
        outputSent_ = 0;
    }
}

void ScpiSession::Resume()
{
    // Comes before the test of waiting_, since an *OPC can be armed without the client waiting,
    // and the bit is then set before any later unit runs.
    if (opcArmed_ && (instrument_.CompletedSweeps() > opcStart_ || !instrument_.OperationPending())) {
        opcArmed_ = false;
        eventStatus |= kOperationComplete;
    }
    if (!waiting_)
        return;
    // A changed sweep count ends the wait even if another sweep is already pending; otherwise
    // back-to-back sweeps could hold the client forever.
    if (instrument_.CompletedSweeps() == waitStart_ && instrument_.OperationPending())
        return;
    // Cleared before Run, whose loop does nothing while it is set. The "1" joins the replies of
    // the message still open, so it keeps its place among them.
    waiting_ = false;
    if (waitReplies_)
        replies_.push_back("1");
    Run();
}

void ScpiSession::Run()
{
    while (!waiting_) {
        if (messageOpen_) {
            if (unitIndex_ < units_.size()) {
                // The index moves on before the unit runs, so a *WAI that starts a wait is not run
                // again when Resume comes back here.
                RunUnit(units_[unitIndex_++]);
                continue;
            }
            FinishMessage();
        }
        // Tested between messages only, so the replies of one message may go past the limit.
        if (output_.size() - outputSent_ >= kOutputLimit)
            break;
        std::string_view rest = std::string_view(inbox_).substr(inboxRead_);
        const size_t before = rest.size();
        std::string message;
        const ScpiMessageSplitter::Result r = splitter_.Next(rest, message);
        // `rest` was advanced by the splitter, and the difference is what it took: 10 bytes before
        // and 4 after add 6.
        inboxRead_ += before - rest.size();
        if (r == ScpiMessageSplitter::Result::None)
            break;
        if (r == ScpiMessageSplitter::Result::Oversized) {
            AddError(-102, "a line longer than 65536 bytes was discarded");
            continue;
        }
        StartMessage(message);
    }
    if (inboxRead_ == inbox_.size()) {
        inbox_.clear();
        inboxRead_ = 0;
    } else if (inboxRead_ > kMessageLimit) {
        inbox_.erase(0, inboxRead_);
        inboxRead_ = 0;
    }
}

void ScpiSession::StartMessage(const std::string &message)
{
    units_.clear();
    unitIndex_ = 0;
    replies_.clear();
    path_.clear();
    syntaxError_.clear();
    // FinishMessage knows a failed parse by a non-empty text, so there must be one. The units
    // before the bad one still run, and the error is queued after them.
    if (!ParseScpiMessage(message, units_, syntaxError_) && syntaxError_.empty())
        syntaxError_ = "bad syntax";
    messageOpen_ = true;
}

void ScpiSession::RunUnit(const ScpiUnit &unit)
{
    if (unit.common && unit.mnemonics.size() == 1) {
        const std::string &name = unit.mnemonics[0];
        const bool opc = MatchScpiWord(name, "OPC");
        const bool wai = MatchScpiWord(name, "WAI");
        // These are handled here because they change the session's waiting state. `*WAI?` is left
        // to Dispatch.
        if ((opc || wai) && !(wai && unit.query)) {
            if (!unit.params.empty()) {
                AddError(-108);
                return;
            }
            if (opc && !unit.query) {
                opcArmed_ = true;
                opcStart_ = instrument_.CompletedSweeps();
                // Sets the bit at once if nothing is pending. waiting_ is false here, so this does
                // not enter Run a second time.
                Resume();
                return;
            }
            if (instrument_.OperationPending()) {
                waiting_ = true;
                waitReplies_ = opc;
                waitStart_ = instrument_.CompletedSweeps();
            } else if (opc) {
                replies_.push_back("1");
            }
            return;
        }
    }
    std::string reply;
    if (instrument_.Dispatch(*this, unit, path_, reply) && unit.query)
        replies_.push_back(std::move(reply));
}

void ScpiSession::FinishMessage()
{
    messageOpen_ = false;
    if (!syntaxError_.empty())
        AddError(-102, syntaxError_);
    // A message without replies sends nothing, not even a newline. Two replies "1" and "0" go out
    // as one line, `1;0`.
    if (replies_.empty())
        return;
    for (size_t i = 0; i < replies_.size(); ++i) {
        if (i > 0)
            output_ += ';';
        output_ += replies_[i];
    }
    output_ += '\n';
    replies_.clear();
}
