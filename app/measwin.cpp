// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/measwin.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "acquisition/cformat.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "platform/clipboard.h"
#include "platform/msgbox.h"
#include "spectrum/wspecvw.h"

namespace {

// How often the window looks for a new active document or a completed sweep.
constexpr int kPollMs = 200;

// Both results fill 12 columns, so the table stays aligned: "%12.6g" pads the number, and NaN or
// an infinity gives ten spaces and two dashes.
std::string Cell(double value)
{
    return std::isfinite(value) ? FormatCString("%12.6g", value) : std::string("          --");
}

} // namespace

// Builds the text from the collector's present state alone and changes nothing, so the window and
// the clipboard share one layout.
std::string MeasurementsText(const FigureCollector &collector, const std::string &title)
{
    std::string text = title + "\n";
    const std::vector<FigureInfo> &figures = MeasurementFigures();
    const SpectrumChoice &sc = collector.spectrum;
    static const char *const kWindows[] = {"none", "Hamming", "Hann", "triangle", "Blackman",
                                           "Blackman-Harris"};
    // The exponent is a power of two: 8 gives 1 << 8 = 256 points. The clamp keeps the window
    // index inside the six names.
    text += FormatCString("Spectrum: %d points, window %s\n", 1 << sc.exponent,
                          kWindows[std::clamp<int>(sc.window, 0, 5)]);
    if (collector.channelMask == 0)
        text += "No sweep measured yet.\n";
    for (int c = 0; c < 2; ++c) {
        // Bit c stands for channel c + 1: a mask of 2 skips c = 0 and prints only "Channel 2".
        if (!(collector.channelMask & (1u << c)))
            continue;
        text += FormatCString("\nChannel %d (%ld sweeps)\n", c + 1, collector.stats.Sweeps(c));
        // These widths must match the rows below: 18 for the label, five cells of 12 and a count
        // of 8.
        text += FormatCString("%-18s%12s%12s%12s%12s%12s%8s\n", "", "current", "min", "max", "mean",
                              "std", "count");
        for (size_t i = 0; i < figures.size(); ++i) {
            const FigureStats &s = collector.stats.At(c, i);
            text += FormatCString("%-18s", figures[i].label) + Cell(s.current) + Cell(s.min) +
                    Cell(s.max) + Cell(s.mean) + Cell(s.Std()) + FormatCString("%8ld\n", s.count);
        }
    }
    return text;
}

CMeasurementsWindow::CMeasurementsWindow(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Measurements"));
    setObjectName(QStringLiteral("measurements"));
    collector_.spectrum.enabled = true;
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *reset = new QPushButton(QStringLiteral("&Reset"), this);
    auto *copy = new QPushButton(QStringLiteral("&Copy Text"), this);
    reset->setObjectName(QStringLiteral("reset"));
    copy->setObjectName(QStringLiteral("copyText"));
    connect(reset, &QPushButton::clicked, this, [this] { ResetStatistics(); });
    connect(copy, &QPushButton::clicked, this, [this] { CopyText(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addWidget(copy);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    resize(880, 640);

    poll_ = new QTimer(this);
    connect(poll_, &QTimer::timeout, this, [this] {
        Follow(documentState().currentDocument);
        Refresh();
    });
    poll_->start(kPollMs);
    // A sweep counts only while the live document is also the current one. Following first
    // matters, as the active document may have changed since the last poll; the spectrum choice is
    // then taken before the sweep is measured with it.
    sweepCompletedHook() = [this](CTraxisDoc &live) {
        Follow(documentState().currentDocument);
        if (collector_.Document() == &live) {
            TakeSpectrumChoice();
            collector_.CollectNow(live);
        }
    };
    Follow(documentState().currentDocument);
    Refresh();
}

CMeasurementsWindow::~CMeasurementsWindow()
{
    // The hook's lambda holds this window's pointer, so it must go before the window does, or the
    // next completed sweep would call into a destroyed object.
    sweepCompletedHook() = nullptr;
    collector_.Name(nullptr);
}

// Replaces the whole choice. The first spectrum window among the document's views wins; with no
// document or no such view, the default of 256 points stands.
void CMeasurementsWindow::TakeSpectrumChoice()
{
    // An open spectrum window of the document sets the points and the window; else those a
    // new spectrum window starts with.
    SpectrumChoice choice{true, 8, kFirstSpectrumWindow};
    if (CTraxisDoc *doc = collector_.Document())
        for (DocView *v : doc->Views())
            if (auto *spectrum = dynamic_cast<CWspecView *>(v)) {
                choice.exponent = spectrum->exponentSetting;
                choice.window = spectrum->windowSetting;
                break;
            }
    collector_.spectrum = choice;
}

// Does nothing while the document is unchanged, so the timer, the sweep hook and the buttons can
// all call it freely without losing statistics.
void CMeasurementsWindow::Follow(CTraxisDoc *doc)
{
    // The current document is cleared when it is destroyed, so the one followed is always
    // open or null.
    if (doc == collector_.Document())
        return;
    // The document must be named first, because TakeSpectrumChoice looks for spectrum windows in
    // the collector's document.
    collector_.Name(doc);
    collector_.stats.Reset();
    collector_.channelMask = 0;
    // No sweep total equals -1, so the next Refresh redraws even if the new document has no sweeps
    // and only the title differs.
    shownSweeps_ = -1;
    TakeSpectrumChoice();
    // A document that is not live has its one sweep already.
    if (doc && doc != documentState().liveDocument)
        collector_.CollectNow(*doc);
}

void CMeasurementsWindow::ResetStatistics()
{
    Follow(documentState().currentDocument);
    // Follow may just have measured a document that is not live; clearing here keeps its single
    // sweep from counting twice when it is collected again below.
    collector_.stats.Reset();
    shownSweeps_ = -1;
    CTraxisDoc *doc = collector_.Document();
    if (doc && doc != documentState().liveDocument) {
        TakeSpectrumChoice();
        collector_.CollectNow(*doc);
    }
    Refresh();
}

std::string CMeasurementsWindow::Text() const
{
    const CTraxisDoc *doc = collector_.Document();
    return MeasurementsText(collector_, doc ? "Measurements of " + doc->GetTitle() : "No document");
}

void CMeasurementsWindow::CopyText()
{
    // Up to one poll period may have passed since the active document changed, so the copy can be
    // newer than the text on display.
    Follow(documentState().currentDocument);
    if (!SetClipboardText(Text()))
        ShowMessageBox(QStringLiteral("Cannot open the Clipboard"), MB_OK, this);
}

// Rewrites the text only when the sweep total has changed, which leaves a selection alone between
// sweeps. A new spectrum choice by itself does not redraw the heading.
void CMeasurementsWindow::Refresh()
{
    // The spectrum window's settings may have changed since: they hold from the next sweep.
    TakeSpectrumChoice();
    // One total serves both channels: 5 + 5 gives 10, and a further sweep on either one makes it
    // differ from the total shown.
    const long sweeps = collector_.stats.Sweeps(0) + collector_.stats.Sweeps(1);
    if (sweeps == shownSweeps_)
        return;
    shownSweeps_ = sweeps;
    // Setting the whole text moves the view back to the top, so the scroll position is saved here
    // and put back afterwards.
    const int scroll = text_->verticalScrollBar() ? text_->verticalScrollBar()->value() : 0;
    text_->setPlainText(QString::fromStdString(Text()));
    if (text_->verticalScrollBar())
        text_->verticalScrollBar()->setValue(scroll);
}
