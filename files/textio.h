// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the configuration and log file code: whole-file reads and writes
// that report failures in one line, and number formatting that gives printf's bytes.
#ifndef TRAXIS_FILES_TEXTIO_H
#define TRAXIS_FILES_TEXTIO_H

#include <cstdint>
#include <string>
#include <string_view>

// Opens a regular file read-only (anything else is refused before it can block): the
// descriptor, with `size` its length; -1 with a one-line error naming it.
int OpenForReading(const std::string &name, uint64_t &size, std::string &error);
// Reads the whole file; false with a one-line error naming it. A file longer than
// `maxBytes` (a device, a pipe or a file picked by mistake) is refused rather than read.
bool ReadWholeFile(const std::string &name, std::string &text, std::string &error,
                   size_t maxBytes = 64u << 20);
// Creates or replaces the file with `text`; false with a one-line error naming it. No partial
// file remains: with `keepOldOnFailure` the new contents are written beside the file, flushed
// to the disk and renamed into place, so a failed write leaves the old file as it was (worth
// it for settings; a file the user may write in a folder they may not is rewritten in place,
// its room reserved first); without it the file is written in place and removed when the
// write fails (a log record under a name without number, whose tick must stay short).
bool WriteWholeFile(const std::string &name, const std::string &text, std::string &error,
                    bool keepOldOnFailure = true);
// Creates the file with `text` only when no file of that name exists, so that two writers
// never share one; a file that could not be written completely is removed. False with a
// one-line error; `taken` tells that a file of that name exists (nothing was written; a pipe
// or a device there is an error of its own).
bool CreateNewFile(const std::string &name, const std::string &text, std::string &error, bool &taken);

// `text` with its control bytes (NUL, ESC, line breaks, DEL, ...) written as \xHH, so that it
// prints as one harmless line; other bytes as they are.
std::string EscapeControlBytes(std::string_view text);
// Bytes taken from a file, for an error message: in double quotes, with control bytes, bytes
// beyond ASCII, the backslash and the quote written as escapes.
std::string QuotedBytes(std::string_view bytes);

// Appends `value` as printf's "%<width>.6f" would.
void AppendFixed6(std::string &out, double value, int width);
// Appends `value` as printf's "%<width>ld" would.
void AppendInt(std::string &out, long value, int width);

#endif
