// SPDX-License-Identifier: GPL-3.0-or-later
// A status-bar pane that draws each of its texts once. The sweep-state pane changes its text
// at nearly every tick, and a label lays its text out afresh at every paint, its frame drawn
// by the style and the status bar painted under it: together more than the rest of a tick's
// painting. The pane keeps the look of each text (its background and the label drawn over it)
// and copies it; it is opaque to the toolkit, so nothing under it is painted again.
#ifndef TRAXIS_APP_STATUSPANE_H
#define TRAXIS_APP_STATUSPANE_H

#include <QHash>
#include <QLabel>
#include <QPixmap>

class StatusPane : public QLabel {
public:
    explicit StatusPane(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString lookKey() const;
    void makeLook(const QString &text);

    // The few texts a pane alternates between, each as it looks in the pane's present size,
    // palette and state.
    QHash<QString, QPixmap> looks_;
    QString looksFor_;
    bool drawingLook_ = false;
};

#endif
