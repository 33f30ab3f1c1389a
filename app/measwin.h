// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements window (View > Measurements): a tool window beside the frame that lists,
// for each enabled channel of the active document, every figure of its sweeps with the
// statistics since the last reset, with Reset and Copy Text.
#ifndef TRAXIS_APP_MEASWIN_H
#define TRAXIS_APP_MEASWIN_H

#include <QWidget>

#include <string>

#include "spectrum/core/measfigures.h"

class CTraxisDoc;
class QPlainTextEdit;
class QTimer;

class CMeasurementsWindow : public QWidget {
public:
    explicit CMeasurementsWindow(QWidget *parent = nullptr);
    ~CMeasurementsWindow() override;

    // Follows the active document: a new one starts new statistics (a document read from a
    // file counts its one sweep); the live one adds each completed sweep.
    void Follow(CTraxisDoc *doc);
    void ResetStatistics();
    void CopyText();
    // The text the window shows and Copy Text copies.
    std::string Text() const;
    const FigureCollector &Collector() const { return collector_; }

private:
    void Refresh();
    void TakeSpectrumChoice();

    FigureCollector collector_;
    QPlainTextEdit *text_ = nullptr;
    QTimer *poll_ = nullptr;
    long shownSweeps_ = -1;
};

// The text of a collector's figures and statistics, one block per enabled channel.
std::string MeasurementsText(const FigureCollector &collector, const std::string &title);

#endif
