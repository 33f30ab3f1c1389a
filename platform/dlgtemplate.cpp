// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dlgtemplate.h"

#include "platform/ddx.h"
#include "platform/modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr const char *kIdProperty = "dlgControlId";

struct DialogColors {
    QColor background;
    QColor text;
};

std::optional<DialogColors> &GlobalDialogColors()
{
    static std::optional<DialogColors> colors;
    return colors;
}

bool IsClassicDialogFace(const std::string &face)
{
    return face.empty() || face == "MS Sans Serif" || face == "MS Shell Dlg" || face == "Helv"
        || face == "System";
}

const QColor kGrayText(128, 128, 128);

// Windows-sized icons are 32 x 32 pixels whatever the template says.
constexpr int kIconPixels = 32;

// Width steps (percent) the stand-in dialog face is narrowed through to fit the classic units.
constexpr int kStretchSteps[] = {100, 87, 75, 62, 56, 50};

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

int WidestText(const QFont &font, const QStringList &texts)
{
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString &t : texts)
        widest = std::max(widest, fm.horizontalAdvance(t));
    return widest;
}

QWidget *CreateControl(const DlgControl &c, const DialogUnits &u, QWidget *host)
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

} // namespace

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

const DlgControl *DlgTemplate::Find(int controlId) const
{
    for (const DlgControl &c : controls)
        if (c.id == controlId)
            return &c;
    return nullptr;
}

namespace {

double ScreenDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

int TemplatePointSize(const DlgTemplate &tpl) { return tpl.fontPointSize > 0 ? tpl.fontPointSize : 8; }

} // namespace

QFont TemplateFont(const DlgTemplate &tpl)
{
    const int points = TemplatePointSize(tpl);
    QFont font;
    if (!IsClassicDialogFace(tpl.fontFace)) {
        font = QFont(QString::fromStdString(tpl.fontFace));
        font.setPointSize(points);
        return font;
    }
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    // The stand-in face must fit the classic units: first a smaller size while its lines are
    // too high, then narrower widths while its characters are too wide.
    const DialogUnits want = DialogUnits::Classic(points, ScreenDpi());
    for (int tries = 0; tries < 8 && DialogUnits::FromFont(font).baseY > want.baseY; ++tries) {
        const int pixels = QFontInfo(font).pixelSize() - 1;
        if (pixels < 6)
            break;
        font.setPixelSize(pixels);
    }
    for (int stretch : kStretchSteps) {
        font.setStretch(stretch);
        if (DialogUnits::FromFont(font).baseX <= want.baseX)
            break;
    }
    return font;
}

DialogUnits DialogUnits::FromFont(const QFont &font)
{
    const QFontMetrics fm(font);
    // The average width of the 52 letters, rounded, as dialog base units are measured.
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits u;
    u.baseX = std::max(1, (letters / 26 + 1) / 2);
    u.baseY = std::max(1, fm.height());
    return u;
}

DialogUnits DialogUnits::Classic(int pointSize, double dotsPerInch)
{
    const double scale = (pointSize > 0 ? pointSize : 8) / 8.0 * (dotsPerInch > 0 ? dotsPerInch : 96.0) / 96.0;
    DialogUnits u;
    u.baseX = std::max(1, static_cast<int>(std::lround(6.0 * scale)));
    u.baseY = std::max(1, static_cast<int>(std::lround(13.0 * scale)));
    return u;
}

DialogUnits TemplateUnits(const DlgTemplate &tpl, const QFont &font)
{
    if (IsClassicDialogFace(tpl.fontFace))
        return DialogUnits::Classic(TemplatePointSize(tpl), ScreenDpi());
    return DialogUnits::FromFont(font);
}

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

int DialogUnits::X(int dlu) const
{
    return static_cast<int>(std::lround(static_cast<double>(dlu) * baseX / 4.0));
}

int DialogUnits::Y(int dlu) const
{
    return static_cast<int>(std::lround(static_cast<double>(dlu) * baseY / 8.0));
}

QRect DialogUnits::Rect(int x, int y, int cx, int cy) const
{
    const int left = X(x), top = Y(y);
    return QRect(left, top, X(x + cx) - left, Y(y + cy) - top);
}

QSize DialogUnits::Size(int cx, int cy) const
{
    return QSize(X(cx), Y(cy));
}

namespace {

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

QWidget *TemplateControls::Control(int id) const
{
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

std::vector<int> TemplateControls::RadioGroup(int id) const
{
    for (const std::vector<int> &group : radioGroups_)
        if (std::find(group.begin(), group.end(), id) != group.end())
            return group;
    return {};
}

void TemplateControls::CheckRadioButton(int id)
{
    const std::vector<int> group = RadioGroup(id);
    for (int member : group)
        if (auto *b = ControlAs<QAbstractButton>(member))
            b->setChecked(member == id);
}

int TemplateControls::CheckedRadioIndex(int firstId) const
{
    const std::vector<int> group = RadioGroup(firstId);
    const auto start = std::find(group.begin(), group.end(), firstId);
    for (auto it = start; it != group.end(); ++it) {
        auto *b = ControlAs<QAbstractButton>(*it);
        if (b && b->isChecked())
            return static_cast<int>(it - start);
    }
    return -1;
}

void TemplateControls::SetCheckedRadioIndex(int firstId, int index)
{
    const std::vector<int> group = RadioGroup(firstId);
    const auto start = std::find(group.begin(), group.end(), firstId);
    if (start == group.end())
        return;
    const long available = group.end() - start;
    if (index >= 0 && index < available) {
        CheckRadioButton(*(start + index));
        return;
    }
    for (int member : group)
        if (auto *b = ControlAs<QAbstractButton>(member))
            b->setChecked(false);
}

void TemplateControls::Notify(int id, ControlNotify code) const
{
    if (handler_)
        handler_(id, code);
}

namespace {

// Keeps a template's lookup table alive exactly as long as its host, and lets the arrow keys
// move the choice within a radio group (wrapping round, skipping disabled buttons).
class ControlsHolder : public QObject {
public:
    ControlsHolder(TemplateControls *controls, QObject *parent)
        : QObject(parent), controls_(controls) {}
    ~ControlsHolder() override { delete controls_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int step = key == Qt::Key_Left || key == Qt::Key_Up       ? -1
                         : key == Qt::Key_Right || key == Qt::Key_Down ? 1
                                                                       : 0;
        const int id = watched->property(kIdProperty).toInt();
        const std::vector<int> group = controls_->RadioGroup(id);
        const auto at = std::find(group.begin(), group.end(), id);
        if (step == 0 || group.size() < 2 || at == group.end())
            return false;
        const int n = static_cast<int>(group.size());
        int pos = static_cast<int>(at - group.begin());
        for (int tries = 1; tries < n; ++tries) {
            pos = (pos + step + n) % n;
            auto *next = controls_->ControlAs<QAbstractButton>(group[pos]);
            if (next && next->isEnabled() && next->isVisible()) {
                next->setFocus(Qt::TabFocusReason);
                next->click();
                break;
            }
        }
        return true;
    }

private:
    TemplateControls *controls_;
};

} // namespace

TemplateControls *BuildTemplate(const DlgTemplate &tpl, QWidget *host, NotifyHandler handler)
{
    const QFont font = TemplateFont(tpl);
    host->setFont(font);
    auto *tc = new TemplateControls(tpl, TemplateUnits(tpl, font));
    tc->handler_ = std::move(handler);
    const DialogUnits &u = tc->units_;

    std::vector<int> *group = nullptr;
    for (const DlgControl &c : tpl.controls) {
        if (!group || (c.flags & CTL_GROUP)) {
            tc->radioGroups_.emplace_back();
            group = &tc->radioGroups_.back();
        }
        QWidget *w = CreateControl(c, u, host);
        tc->widgets_.push_back(w);
        if (c.id >= 0 && !tc->byId_.count(c.id))
            tc->byId_[c.id] = w;
        if (c.kind == ControlKind::RadioButton && c.id >= 0)
            group->push_back(c.id);

        const int id = c.id;
        if (c.kind == ControlKind::RadioButton) {
            // Radio buttons of one group exclude each other, and a click never unchecks.
            QObject::connect(static_cast<QAbstractButton *>(w), &QAbstractButton::clicked, host,
                             [tc, id] {
                                 tc->CheckRadioButton(id);
                                 tc->Notify(id, ControlNotify::Clicked);
                             });
        } else if (auto *b = dynamic_cast<QAbstractButton *>(w)) {
            QObject::connect(b, &QAbstractButton::clicked, host,
                             [tc, id] { tc->Notify(id, ControlNotify::Clicked); });
        } else if (auto *l = dynamic_cast<DropDownList *>(w)) {
            QObject::connect(l, &QComboBox::activated, host,
                             [tc, id] { tc->Notify(id, ControlNotify::SelChange); });
            l->onCloseUp = [tc, id] { tc->Notify(id, ControlNotify::CloseUp); };
        } else if (auto *e = dynamic_cast<QLineEdit *>(w)) {
            QObject::connect(e, &QLineEdit::textEdited, host,
                             [tc, id] { tc->Notify(id, ControlNotify::EditChange); });
        } else if (auto *lb = dynamic_cast<QListWidget *>(w)) {
            QObject::connect(lb, &QListWidget::itemClicked, host,
                             [tc, id] { tc->Notify(id, ControlNotify::SelChange); });
        }
    }
    std::erase_if(tc->radioGroups_, [](const std::vector<int> &g) { return g.empty(); });

    tc->layOut(host);
    for (QWidget *w : tc->widgets_)
        if (auto *l = dynamic_cast<DropDownList *>(w))
            l->onEntriesChanged = [tc, host] { tc->layOut(host); };
    ApplyDialogColors(host);
    // Created last, so deleted after every control of the host.
    auto *holder = new ControlsHolder(tc, host);
    for (const std::vector<int> &g : tc->radioGroups_)
        for (int id : g)
            tc->Control(id)->installEventFilter(holder);
    return tc;
}

void SetDialogBkColor(const QColor &background, const QColor &text)
{
    GlobalDialogColors() = DialogColors{background, text};
}

void ApplyDialogColors(QWidget *widget)
{
    const std::optional<DialogColors> &colors = GlobalDialogColors();
    if (!colors)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colors->background);
    p.setColor(QPalette::WindowText, colors->text);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

// ---- CDialog ------------------------------------------------------------------------------

namespace {

CDialog::ModalHook &GlobalModalHook()
{
    static CDialog::ModalHook hook;
    return hook;
}

} // namespace

CDialog::CDialog(const DlgTemplate &tpl, QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(tpl.caption));
    controls_ = BuildTemplate(tpl, this, [this](int id, ControlNotify code) { Dispatch(id, code); });
    setFixedSize(minimumSize());
}

CDialog::~CDialog()
{
    // The controls may still report while the dialog goes; nobody is there to answer.
    controls_->SetNotifyHandler({});
}

CDialog::ModalHook CDialog::SetModalHook(ModalHook hook)
{
    return std::exchange(GlobalModalHook(), std::move(hook));
}

int CDialog::DoModal()
{
    resultCode_ = 0;
    OnInitDialog();
    if (GlobalModalHook()) {
        show();
        GlobalModalHook()(*this);
        if (resultCode_ == 0)
            EndDialog(IDCANCEL);
        return resultCode_;
    }
    ExecModal(*this);
    return resultCode_ ? resultCode_ : IDCANCEL;
}

void CDialog::Open()
{
    resultCode_ = 0;
    OnInitDialog();
    show();
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    DataExchange dx(*controls_, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CDialog::EndDialog(int result)
{
    resultCode_ = result;
    QDialog::done(result);
}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(DataExchange &) {}

void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnNotify(int, ControlNotify) {}

void CDialog::Dispatch(int id, ControlNotify code)
{
    if (code == ControlNotify::Clicked && id == IDOK)
        OnOK();
    else if (code == ControlNotify::Clicked && id == IDCANCEL)
        OnCancel();
    else
        OnNotify(id, code);
}
