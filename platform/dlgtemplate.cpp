// SPDX-License-Identifier: GPL-3.0-or-later
// Templates: their fonts and dialog units, building a template's controls into a host, the
// lookup table of the built controls, dialog colours and the modal dialog.
#include "platform/dlgtemplate.h"

#include "platform/ddx.h"
#include "platform/dlgtemplate_parts.h"
#include "platform/modal.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using dlgtemplate_parts::kIdProperty;

namespace {

struct DialogColors {
    QColor background;
    QColor text;
};

// The value stays empty until SetDialogBkColor stores a pair, and ApplyDialogColors takes empty as
// leaving the palette alone. As a function-local static it exists by its first use, whatever the
// order in which globals are set up.
std::optional<DialogColors> &GlobalDialogColors()
{
    static std::optional<DialogColors> colors;
    return colors;
}

// Both TemplateFont and TemplateUnits branch on this test, so a face is either classic for font
// and units alike or for neither. The comparison is exact and case-sensitive, and an empty face
// counts as classic.
bool IsClassicDialogFace(const std::string &face)
{
    return face.empty() || face == "MS Sans Serif" || face == "MS Shell Dlg" || face == "Helv"
        || face == "System";
}

// Width steps (percent) the stand-in dialog face is narrowed through to fit the classic units.
constexpr int kStretchSteps[] = {100, 87, 75, 62, 56, 50};

double ScreenDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

int TemplatePointSize(const DlgTemplate &tpl) { return tpl.fontPointSize > 0 ? tpl.fontPointSize : 8; }

} // namespace

const DlgControl *DlgTemplate::Find(int controlId) const
{
    for (const DlgControl &c : controls)
        if (c.id == controlId)
            return &c;
    return nullptr;
}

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
    // Each round takes one pixel off the size the system really resolved, for at most eight rounds
    // and never below 6 pixels. The first setPixelSize replaces the point size set above.
    for (int tries = 0; tries < 8 && DialogUnits::FromFont(font).baseY > want.baseY; ++tries) {
        const int pixels = QFontInfo(font).pixelSize() - 1;
        if (pixels < 6)
            break;
        font.setPixelSize(pixels);
    }
    // The widths run from widest to narrowest, so the first that fits distorts the face least. If
    // none fits, the font keeps the last step, 50 percent.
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
    // Integer arithmetic that halves with rounding: 312 pixels give 12, then 13 / 2 = 6, while 338
    // give 13, then 14 / 2 = 7. The lower bound of 1 keeps both units usable as factors for a font
    // without measurable glyphs.
    u.baseX = std::max(1, (letters / 26 + 1) / 2);
    u.baseY = std::max(1, fm.height());
    return u;
}

DialogUnits DialogUnits::Classic(int pointSize, double dotsPerInch)
{
    // Size and resolution multiply: 10 points at 96 dots per inch give 1.25, so the units become
    // 7.5 rounded to 8 and 16.25 rounded to 16. Non-positive arguments fall back to 8 points and
    // 96 dots per inch.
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

int DialogUnits::X(int dlu) const
{
    // Halves round away from zero: with baseX 6, 5 units are 7.5 and become 8 pixels.
    return static_cast<int>(std::lround(static_cast<double>(dlu) * baseX / 4.0));
}

int DialogUnits::Y(int dlu) const
{
    return static_cast<int>(std::lround(static_cast<double>(dlu) * baseY / 8.0));
}

QRect DialogUnits::Rect(int x, int y, int cx, int cy) const
{
    // The edges are rounded, not the width and height, so controls that share an edge in dialog
    // units also share it in pixels. With baseX 6, x = 1 and cx = 1 give edges 2 and 3 and a width
    // of 1, although X(1) alone is 2.
    const int left = X(x), top = Y(y);
    return QRect(left, top, X(x + cx) - left, Y(y + cy) - top);
}

QSize DialogUnits::Size(int cx, int cy) const
{
    return QSize(X(cx), Y(cy));
}

// Null for an id the template does not have and for negative ids, which BuildTemplate never enters
// in the map.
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
    // setChecked does not emit clicked, so changing the choice from code sends no notification and
    // cannot re-enter the handler connected in BuildTemplate.
    for (int member : group)
        if (auto *b = ControlAs<QAbstractButton>(member))
            b->setChecked(member == id);
}

int TemplateControls::CheckedRadioIndex(int firstId) const
{
    const std::vector<int> group = RadioGroup(firstId);
    const auto start = std::find(group.begin(), group.end(), firstId);
    // The position counts from firstId, not from the head of the group: in a group 10, 11, 12 with
    // firstId 11, a checked 12 gives 1, and a checked 10 gives -1 because the search never looks
    // before firstId.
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
    // CheckRadioButton works on the whole group, so members standing before firstId are unchecked
    // too, as they are in the clearing loop below.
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
    // An empty handler is valid and drops the notification; the CDialog destructor relies on this.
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
    // Returning true consumes the key, so the button does not also run its own arrow handling.
    // Other keys, and arrows in a group with a single button, pass through with false.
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
        // At most n - 1 steps, so the search never comes back to the button it started from.
        // Adding n keeps the remainder non-negative: in a group of 3, going left from 0 gives (0 -
        // 1 + 3) % 3 = 2.
        for (int tries = 1; tries < n; ++tries) {
            pos = (pos + step + n) % n;
            auto *next = controls_->ControlAs<QAbstractButton>(group[pos]);
            if (next && next->isEnabled() && next->isVisible()) {
                next->setFocus(Qt::TabFocusReason);
                // click() takes the same path as the mouse: the handler connected in BuildTemplate
                // unchecks the others and sends Clicked. If no other button can be used, the key
                // is still consumed and the choice stays.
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
    // This must come before the controls are made, since CreateControl measures the host's font to
    // size drop-down lists.
    host->setFont(font);
    auto *tc = new TemplateControls(tpl, TemplateUnits(tpl, font));
    tc->handler_ = std::move(handler);
    const DialogUnits &u = tc->units_;

    std::vector<int> *group = nullptr;
    for (const DlgControl &c : tpl.controls) {
        // The first control opens a group even without the flag, and a flagged control of any kind
        // starts the next one. emplace_back may move the inner vectors, so the pointer is taken
        // afresh after each call.
        if (!group || (c.flags & CTL_GROUP)) {
            tc->radioGroups_.emplace_back();
            group = &tc->radioGroups_.back();
        }
        QWidget *w = dlgtemplate_parts::CreateControl(c, u, host);
        tc->widgets_.push_back(w);
        // With duplicate ids the first control in template order keeps the entry; later ones are
        // reachable only through Widgets().
        if (c.id >= 0 && !tc->byId_.count(c.id))
            tc->byId_[c.id] = w;
        if (c.kind == ControlKind::RadioButton && c.id >= 0)
            group->push_back(c.id);

        // The handlers outlive this call, so they capture the id by value rather than the
        // reference into the caller's template.
        const int id = c.id;
        if (c.kind == ControlKind::RadioButton) {
            // Radio buttons of one group exclude each other, and a click never unchecks.
            QObject::connect(static_cast<QAbstractButton *>(w), &QAbstractButton::clicked, host,
                             [tc, id] {
                                 // The group is settled before the notification goes out, so a
                                 // handler that calls CheckedRadioIndex already sees the new
                                 // choice.
                                 tc->CheckRadioButton(id);
                                 tc->Notify(id, ControlNotify::Clicked);
                             });
        } else if (auto *b = dynamic_cast<QAbstractButton *>(w)) {
            QObject::connect(b, &QAbstractButton::clicked, host,
                             [tc, id] { tc->Notify(id, ControlNotify::Clicked); });
        } else if (auto *l = dynamic_cast<DropDownList *>(w)) {
            // activated comes from the user's pick and not from setCurrentIndex, so filling a list
            // from code sends no SelChange.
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
    // Groups opened by labels, edits or buttons hold no radio button and are dropped. This has to
    // wait until the loop is over, because the loop still fills groups through a pointer into this
    // vector.
    std::erase_if(tc->radioGroups_, [](const std::vector<int> &g) { return g.empty(); });

    tc->layOut(host);
    // The callbacks are set only after the first layout. Entries added by CreateControl found
    // none, so entriesChanged returned at once and no layout ran on a half-built host.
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
    // A child widget does not paint its own background by default, so without this the Window
    // colour would not show on a bar.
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
    // Only BuildTemplate runs here, not OnInitDialog: during construction a virtual call would not
    // reach a derived class. DoModal and Open initialise the controls later, once the object is
    // complete.
    controls_ = BuildTemplate(tpl, this, [this](int id, ControlNotify code) { Dispatch(id, code); });
    setFixedSize(minimumSize());
}

// controls_ is still valid here, because its holder is a child of the dialog and goes only when
// the base class destructors run.
CDialog::~CDialog()
{
    // The controls may still report while the dialog goes; nobody is there to answer.
    controls_->SetNotifyHandler({});
}

CDialog::ModalHook CDialog::SetModalHook(ModalHook hook)
{
    // Handing back the old hook lets a caller restore it afterwards; an empty hook makes DoModal
    // use ExecModal again.
    return std::exchange(GlobalModalHook(), std::move(hook));
}

int CDialog::DoModal()
{
    // 0 stands for not ended yet, so the reset lets the same dialog object be run again.
    resultCode_ = 0;
    OnInitDialog();
    if (GlobalModalHook()) {
        show();
        GlobalModalHook()(*this);
        // A hook that returns without ending the dialog counts as a cancel, which also closes the
        // window.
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
    // The code is stored first, so slots that run from done() already read it through
    // ResultCode(). The call goes straight to QDialog::done because accept() and reject() are
    // overridden to lead back here through OnOK and OnCancel.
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
    // When validation fails, the dialog stays open and resultCode_ stays 0.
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
    // Only clicks are diverted; another notification from a control with one of these ids still
    // reaches OnNotify. Enter and Escape arrive through accept() and reject() at the same two
    // methods, so an override covers both ways.
    if (code == ControlNotify::Clicked && id == IDOK)
        OnOK();
    else if (code == ControlNotify::Clicked && id == IDCANCEL)
        OnCancel();
    else
        OnNotify(id, code);
}
