// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/ui.h"

namespace {
// Keeps one replaceable frame pointer, so callers get a usable frame even before installation.
UiFrame defaultFrame;
UiFrame *installedFrame = nullptr;
} // namespace

UiFrame &uiFrame()
{
    return installedFrame ? *installedFrame : defaultFrame;
}

void InstallUiFrame(UiFrame *frame)
{
    installedFrame = frame;
}
