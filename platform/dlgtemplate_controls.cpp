// SPDX-License-Identifier: GPL-3.0-or-later
// Controls: the widget each kind of template control becomes, in the compact style of the
// classic dialogs, and the drop-down list that reports its closing and its entries.
#include "platform/dlgtemplate_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

using dlgtemplate_parts::kIdProperty;

namespace {

const QColor kGrayText(128, 128, 128);

// Windows-sized icons are 32 x 32 pixels whatever the template says.
constexpr int kIconPixels = 32;

int LineHeight(const QStyleOption *opt, const QWidget *w)
{
    if (w)
        return QFontMetrics(w->font()).height();
    return opt ? opt->fontMetrics.height() : 13;
}

// Buttons, radio buttons, check boxes and drop-down lists drawn as compactly as the classic dialogs
// drew them: a small indicator close to its text, a narrow arrow and no padding, so that the
// texts fit the room the templates give them. Sizes follow the control's line height.
class CompactStyle : public QProxyStyle {
public:
    explicit CompactStyle(QStyle *base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *opt, const QWidget *w) const override
    {
        const int h = LineHeight(opt, w);
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_IndicatorWidth:
        case PM_IndicatorHeight: return std::max(8, static_cast<int>(std::lround(h * 10.0 / 13.0)));
        case PM_RadioButtonLabelSpacing:
        case PM_CheckBoxLabelSpacing: return std::max(2, static_cast<int>(std::lround(h * 3.0 / 13.0)));
        default: return QProxyStyle::pixelMetric(metric, opt, w);
        }
    }

    // A push button's text may use all of the button inside its one-pixel border.
    QRect subElementRect(SubElement element, const QStyleOption *opt, const QWidget *w) const override
    {
        if (element == SE_PushButtonContents && opt)
            return opt->rect.adjusted(1, 1, -1, -1);
        return QProxyStyle::subElementRect(element, opt, w);
    }

    // The common push-button drawing asks its own contents rectangle, not this style's.
    void drawControl(ControlElement element, const QStyleOption *opt, QPainter *p,
                     const QWidget *w) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(opt);
        if (element != CE_PushButton || !button) {
            QProxyStyle::drawControl(element, opt, p, w);
            return;
        }
        proxy()->drawControl(CE_PushButtonBevel, button, p, w);
        QStyleOptionButton label = *button;
        label.rect = subElementRect(SE_PushButtonContents, button, w);
        proxy()->drawControl(CE_PushButtonLabel, &label, p, w);
        if (button->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*button);
            focus.rect = QProxyStyle::subElementRect(SE_PushButtonFocusRect, button, w);
            proxy()->drawPrimitive(PE_FrameFocusRect, &focus, p, w);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *opt, SubControl sub,
                         const QWidget *w) const override
    {
        if (control == CC_ComboBox && opt) {
            const QRect r = opt->rect;
            const int arrow = std::max(9, static_cast<int>(std::lround(LineHeight(opt, w) * 11.0 / 13.0)));
            switch (sub) {
            case SC_ComboBoxArrow:
                return visualRect(opt->direction, r, QRect(r.right() - arrow + 1, r.top(), arrow, r.height()));
            case SC_ComboBoxEditField:
                return visualRect(opt->direction, r,
                                  QRect(r.left() + 2, r.top() + 2, r.width() - arrow - 3, r.height() - 4));
            case SC_ComboBoxFrame: return r;
            default: break;
            }
        }
        return QProxyStyle::subControlRect(control, opt, sub, w);
    }
};

// One compact style for all template controls, on a fresh instance of the program's style
// (a proxy takes over its base), deleted with the application.
QStyle *TemplateControlStyle()
{
    static QPointer<CompactStyle> style;
    if (!style && qApp) {
        QStyle *base = QStyleFactory::create(QApplication::style()->name());
        if (!base)
            base = QStyleFactory::create(QStringLiteral("Fusion"));
        if (!base)
            return nullptr;
        style = new CompactStyle(base);
        style->setParent(qApp);
    }
    return style;
}

} // namespace

QWidget *dlgtemplate_parts::CreateControl(const DlgControl &c, const DialogUnits &u, QWidget *host)
{
    const QString text = QString::fromStdString(c.text);
    QWidget *w = nullptr;
    QRect rect = u.Rect(c.x, c.y, c.cx, c.cy);
    switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto *b = new QPushButton(text, host);
        if (c.kind == ControlKind::DefPushButton)
            b->setDefault(true);
        w = b;
        break;
    }
    case ControlKind::RadioButton: {
        auto *b = new QRadioButton(text, host);
        b->setAutoExclusive(false); // exclusivity comes from the template's groups
        w = b;
        break;
    }
    case ControlKind::CheckBox: w = new QCheckBox(text, host); break;
    case ControlKind::StaticLeft:
    case ControlKind::StaticRight:
    case ControlKind::StaticCenter: {
        auto *l = new QLabel(text, host);
        l->setTextFormat(Qt::PlainText);
        Qt::Alignment h = c.kind == ControlKind::StaticRight    ? Qt::AlignRight
                          : c.kind == ControlKind::StaticCenter ? Qt::AlignHCenter
                                                                : Qt::AlignLeft;
        l->setAlignment(h | Qt::AlignTop);
        w = l;
        break;
    }
    case ControlKind::GroupBox: w = new QGroupBox(text, host); break;
    case ControlKind::Edit: {
        auto *e = new QLineEdit(text, host);
        e->setReadOnly(c.flags & CTL_READONLY);
        w = e;
        break;
    }
    case ControlKind::DropDownList: {
        auto *l = new DropDownList(host);
        // All at once: the host measures them once, not once per entry.
        QStringList items;
        for (const std::string &item : c.items)
            items << QString::fromStdString(item);
        l->addItems(items);
        l->setCurrentIndex(-1);
        // The template's height includes the dropped part; the closed part is one line with
        // a thin frame.
        const int closed = std::clamp(QFontMetrics(host->font()).height() + 7, u.Y(10), u.Y(14));
        const int dropped = std::max(0, rect.height() - closed);
        const int itemHeight = std::max(1, QFontMetrics(host->font()).height());
        l->setMaxVisibleItems(std::max(1, dropped / itemHeight));
        rect.setHeight(closed);
        w = l;
        break;
    }
    case ControlKind::ListBox: {
        auto *l = new QListWidget(host);
        for (const std::string &item : c.items)
            l->addItem(QString::fromStdString(item));
        w = l;
        break;
    }
    case ControlKind::Icon: {
        auto *l = new QLabel(host);
        const QIcon icon = text.isEmpty() ? QApplication::windowIcon() : QIcon(text);
        l->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
        rect.setSize(QSize(kIconPixels, kIconPixels));
        w = l;
        break;
    }
    }
    // Disabled controls keep readable grey text, as the classic dialogs showed them.
    QPalette p = w->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kGrayText);
    w->setPalette(p);
    if (c.kind == ControlKind::RadioButton || c.kind == ControlKind::CheckBox
        || c.kind == ControlKind::DropDownList || c.kind == ControlKind::PushButton
        || c.kind == ControlKind::DefPushButton)
        if (QStyle *compact = TemplateControlStyle())
            w->setStyle(compact);
    w->setGeometry(rect);
    w->setProperty(kIdProperty, c.id);
    if (c.id >= 0)
        w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
    if (c.flags & CTL_DISABLED)
        w->setEnabled(false);
    if (c.flags & CTL_HIDDEN)
        w->hide();
    if (c.kind == ControlKind::GroupBox)
        w->lower(); // a frame around other controls, never over them
    return w;
}

DropDownList::DropDownList(QWidget *parent) : QComboBox(parent)
{
    // Entries filled in at run time (rates, ranges) may need more room than the template gave.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { entriesChanged(first, last); });
    connect(model(), &QAbstractItemModel::dataChanged, this, [this] { entriesChanged(-1, -1); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { entriesChanged(-1, -1); });
}

// Entries first..last were added (-1: the entries changed otherwise). A list needs another
// width only when its widest entry changes, so its host lays it out again only then: a list
// filled entry by entry costs a few layouts, not one each.
void DropDownList::entriesChanged(int first, int last)
{
    if (!onEntriesChanged)
        return;
    const QFontMetrics fm(font());
    int widest = 0;
    if (first >= 0 && widestKnown_ && fontOfWidest_ == font()) {
        widest = widest_;
        for (int i = first; i <= last && i < count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    } else {
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    }
    if (widestKnown_ && widest == widest_ && fontOfWidest_ == font())
        return;
    widestKnown_ = true;
    widest_ = widest;
    fontOfWidest_ = font();
    onEntriesChanged();
}

void DropDownList::hidePopup()
{
    const bool wasOpen = view() && view()->window()->isVisible();
    QComboBox::hidePopup();
    if (wasOpen && onCloseUp)
        onCloseUp();
}
