// SPDX-License-Identifier: GPL-3.0-or-later
// Layout: where a built control draws its text, and how the controls of a template grow to
// show their texts in the host's font, moving the rest of their row along.
#include "platform/dlgtemplate.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

#include <algorithm>

QRect ControlTextRect(const QWidget *control)
{
    if (!control)
        return {};
    QStyle *style = control->style();
    if (auto *combo = dynamic_cast<const QComboBox *>(control)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.subControls = QStyle::SC_All;
        // The label is drawn one pixel inside the edit field on either side.
        return style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
            .adjusted(1, 0, -1, 0);
    }
    if (auto *button = dynamic_cast<const QAbstractButton *>(control)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (dynamic_cast<const QRadioButton *>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (dynamic_cast<const QCheckBox *>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (auto *push = dynamic_cast<const QPushButton *>(button)) {
            if (push->autoDefault())
                opt.features |= QStyleOptionButton::AutoDefaultButton;
            if (push->isDefault())
                opt.features |= QStyleOptionButton::DefaultButton;
        }
        return style->subElementRect(contents, &opt, button);
    }
    if (auto *group = dynamic_cast<const QGroupBox *>(control)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        // The title may run to the frame's far side, less the inset it starts at.
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        return QRect(label.left(), label.top(), group->width() - 2 * std::max(0, label.left()), label.height());
    }
    if (auto *label = dynamic_cast<const QLabel *>(control))
        return label->pixmap().isNull() ? label->contentsRect() : QRect();
    return {};
}

namespace {

int WidestText(const QFont &font, const QStringList &texts)
{
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString &t : texts)
        widest = std::max(widest, fm.horizontalAdvance(t));
    return widest;
}

QStringList ControlTexts(const QWidget *w)
{
    if (auto *combo = dynamic_cast<const QComboBox *>(w)) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    if (auto *button = dynamic_cast<const QAbstractButton *>(w))
        return {button->text()};
    if (auto *group = dynamic_cast<const QGroupBox *>(w))
        return {group->title()};
    if (auto *label = dynamic_cast<const QLabel *>(w))
        return {label->text()};
    return {};
}

// The width `w` needs for its texts in its own font: its width less its text's room, plus the
// widest text with a pixel clear on either side; 0 when it shows no text.
int WidthForTexts(const QWidget *w)
{
    const QRect room = ControlTextRect(w);
    const QStringList texts = ControlTexts(w);
    if (room.isEmpty() || texts.isEmpty())
        return 0;
    return w->width() - room.width() + WidestText(w->font(), texts) + 2;
}

} // namespace

void TemplateControls::layOut(QWidget *host)
{
    const size_t n = widgets_.size();
    // Where each control stands by its template: in dialog units for containment, in pixels
    // for the rest (a list's height is its closed part, as built).
    std::vector<QRect> dlu(n), at(n);
    for (size_t i = 0; i < n; ++i) {
        const DlgControl &c = tpl_.controls[i];
        dlu[i] = QRect(c.x, c.y, c.cx, c.cy);
        const QRect r = units_.Rect(c.x, c.y, c.cx, c.cy);
        at[i] = QRect(r.x(), widgets_[i]->y(), r.width(), widgets_[i]->height());
    }
    // The innermost frame around each control, if any.
    std::vector<int> frame(n, -1);
    for (size_t i = 0; i < n; ++i)
        for (size_t g = 0; g < n; ++g)
            if (g != i && tpl_.controls[g].kind == ControlKind::GroupBox && dlu[g].contains(dlu[i])
                && (frame[i] < 0 || dlu[frame[i]].contains(dlu[g])))
                frame[i] = static_cast<int>(g);
    // Left to right, a frame before what it holds.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const DlgControl &ca = tpl_.controls[a], &cb = tpl_.controls[b];
        if (ca.x != cb.x)
            return ca.x < cb.x;
        return ca.kind == ControlKind::GroupBox && cb.kind != ControlKind::GroupBox;
    });
    // A control that grows narrows the room to its right down to this gap (or the smaller
    // one its template gives) before it moves the next control of its row along.
    const int minGap = units_.X(2);
    auto keptGap = [minGap](int gap) { return std::min(gap, minGap); };
    std::vector<int> left(n), right(n);
    std::vector<bool> placed(n, false);
    int widest = 0;
    for (size_t i : order) {
        int shift = 0;
        for (size_t j = 0; j < n; ++j) {
            const bool holds = tpl_.controls[j].kind == ControlKind::GroupBox && dlu[j].contains(dlu[i]);
            if (!placed[j] || holds || at[j].left() >= at[i].left()
                || at[j].bottom() < at[i].top() || at[j].top() > at[i].bottom())
                continue;
            const int gap = at[i].left() - (at[j].right() + 1);
            shift = std::max(shift, right[j] + keptGap(gap) - at[i].left());
        }
        if (frame[i] >= 0)
            shift = std::max(shift, left[frame[i]] - at[frame[i]].left());
        QWidget *w = widgets_[i];
        w->setGeometry(at[i].left() + shift, at[i].top(), at[i].width(), at[i].height());
        const int need = WidthForTexts(w);
        if (need > at[i].width())
            w->resize(need, w->height());
        left[i] = w->x();
        right[i] = w->x() + w->width();
        placed[i] = true;
        // A frame widens to hold what grew inside it.
        for (int g = frame[i], inner = static_cast<int>(i); g >= 0; inner = g, g = frame[g]) {
            const int margin = std::max(0, keptGap(at[g].right() - at[inner].right()));
            if (right[inner] + margin <= right[g])
                break;
            right[g] = right[inner] + margin;
            widgets_[g]->resize(right[g] - left[g], widgets_[g]->height());
        }
        widest = std::max(widest, at[i].right() + 1);
    }
    // Past the rightmost control the host keeps the margin its template gave, or the usual
    // dialog margin of 7 units where that is less.
    const int templateWidth = units_.X(tpl_.cx);
    const int margin = std::clamp(templateWidth - widest, 0, units_.X(7));
    int width = templateWidth;
    for (size_t i = 0; i < n; ++i)
        width = std::max(width, right[i] + margin);
    const QSize size(width, units_.Y(tpl_.cy));
    if (host->size() != size || host->minimumSize() != size) {
        host->setMinimumSize(size);
        if (host->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
            host->setMaximumSize(size); // a host of fixed size stays fixed
        host->resize(size);
    }
}
