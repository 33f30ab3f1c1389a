// SPDX-License-Identifier: GPL-3.0-or-later
// Copy Text: the sweep of the current document on the clipboard, and the scope view's
// command routing.
#include "scope/traxivw.h"

#include "acquisition/cformat.h"
#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "platform/clipboard.h"
#include "platform/msgbox.h"
#include "scope/core/vcalcs_shown.h"
#include "resources/menus.h"

#include <algorithm>
#include <cstdio>

std::string SweepAsText(CTraxisDoc &doc)
{
    const SweepSettings &sweep = doc.sweepSettings;
    double t = static_cast<double>(sweep.delaySeconds);
    const double dt = static_cast<double>(sweep.samplePeriodNs) * 1e-9;
    const float codeCount = static_cast<float>(std::max<int32_t>(hardwareSelection().codeCount, 1));
    float voltsPerCode[2], offset[2], probe[2];
    const ShownChannel shown[2] = {ShownChannel(doc, 0, hardwareSelection().codeCount),
                                   ShownChannel(doc, 1, hardwareSelection().codeCount)};
    for (int ch = 0; ch < 2; ++ch) {
        ChannelSettings &channel = doc.channelSettings[ch];
        if (channel.calGain == 0.0f)
            channel.calGain = 1.0f;
        voltsPerCode[ch] = static_cast<float>(channel.FullScaleMv()) * channel.calGain * 0.002f / codeCount;
        offset[ch] = channel.offsetVolts + channel.calOffsetVolts;
        probe[ch] = static_cast<float>(channel.ProbeFactor());
    }
    // The whole sweep, but never past the samples either buffer holds.
    const int32_t count = std::min({static_cast<int32_t>(std::max<int16_t>(sweep.sweepLength, 0)),
                                    doc.BufferCapacity(0), doc.BufferCapacity(1)});
    std::string text;
    char line[128];
    int n = FormatC(line, sizeof line, "%10f, %10f, %12f\r\n", t, 0.0, 0.0);
    text.reserve(static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(count) + 100);
    for (int32_t i = 0; i < count; ++i) {
        // Each field is formatted on its own, so a wide number only makes its line longer.
        n = FormatC(line, sizeof line, "%10f", t);
        text.append(line, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
        t += dt;
        for (int ch = 0; ch < 2; ++ch) {
            if (doc.channelSettings[ch].channelMode == MODE_OFF) {
                // Not acquired: an empty field of the same width, so every line keeps its
                // three columns.
                text.append(",           ");
                continue;
            }
            const float code = static_cast<float>(doc.sampleBuffers[ch][static_cast<size_t>(i)]);
            // Invert and ADD copy the voltage the trace shows.
            const float v = shown[ch].Derived() ? shown[ch].Volts(i)
                                                : (code * voltsPerCode[ch] + offset[ch]) * probe[ch];
            n = FormatC(line, sizeof line, ", %10f", static_cast<double>(v));
            text.append(line, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
        }
        text.append("\r\n");
    }
    return text;
}

void CTraxisView::OnCopyText()
{
    // The current document comes first, so the copy can be of another document than this view's
    // own.
    CTraxisDoc *doc = documentState().currentDocument;
    if (!doc)
        doc = GetDocument();
    if (!doc)
        return;
    if (!SetClipboardText(SweepAsText(*doc)))
        ShowMessageBox(QStringLiteral("Cannot open the Clipboard"), MB_OK, this);
}

bool CTraxisView::OnCmdMsg(int id, CCmdUI *ui)
{
    if (id != ID_EDIT_COPY_TEXT && id != ID_SETUP_SWEEP_VIEW)
        return CScrollView::OnCmdMsg(id, ui);
    // With a `ui` the call only asks whether the command is available, so nothing may run; without
    // one the command is carried out. Both count as handled.
    if (ui)
        ui->enabled = true;
    else if (id == ID_EDIT_COPY_TEXT)
        OnCopyText();
    else
        OnSweepView();
    return true;
}
