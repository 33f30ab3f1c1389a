// SPDX-License-Identifier: GPL-3.0-or-later
// The checks made on a driver library's file before the loader maps it. The loader trusts the
// file's headers: a segment that reaches past the end of a cut-short file is mapped all the
// same, and the first touch of it kills the process with SIGBUS. So the headers are read here
// first, and a file they do not fit is refused with the reason.
#ifndef TRAXIS_ACQUISITION_DRIVERAPI_ELF_H
#define TRAXIS_ACQUISITION_DRIVERAPI_ELF_H

#include <cstddef>
#include <cstdint>
#include <string>

// Checks the ELF header and program headers held in `bytes` (the file's first `size` bytes,
// or all of it) of a file of `fileSize` bytes: a shared library of this machine's class and
// byte order whose program headers, segments and section headers all lie within the file.
// Empty when it is good, else what is wrong, as words that follow the file's name. When the
// program headers lie beyond `size`, `needed` is set to the bytes to read and "" returned.
std::string CheckElfImage(const unsigned char *bytes, size_t size, uint64_t fileSize,
                          size_t &needed);

// Opens `path` and runs CheckElfImage on it; empty when it is good or cannot be read (the
// loader then says why), else what is wrong.
std::string CheckDriverFile(const std::string &path);

#endif
