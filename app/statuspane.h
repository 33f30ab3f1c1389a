// SPDX-License-Identifier: GPL-3.0-or-later
// A status-bar pane that lays out each of its texts once. The sweep-state pane changes its text
// at nearly every tick, and a label lays its text out afresh at every paint, which cost more
// than everything else in painting the status bar.
#ifndef TRAXIS_APP_STATUSPANE_H
#define TRAXIS_APP_STATUSPANE_H

#include <QHash>
#include <QLabel>
#include <QStaticText>

class StatusPane : public QLabel {
public:
    explicit StatusPane(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The few texts a pane alternates between, each laid out for the pane's font.
    QHash<QString, QStaticText> layouts_;
};

#endif
