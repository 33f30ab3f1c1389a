// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog and bar templates kept as data, and the builder that turns a template into Qt
// widgets. Positions and sizes are in dialog units, mapped to pixels from the template's
// font: x = dlu * average character width / 4, y = dlu * character height / 8.
#ifndef TRAXIS_PLATFORM_DLGTEMPLATE_H
#define TRAXIS_PLATFORM_DLGTEMPLATE_H

#include <QColor>
#include <QComboBox>
#include <QAbstractItemView>
#include <QDialog>
#include <QFont>
#include <QRect>
#include <QSize>

#include "platform/msgbox.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>


enum class ControlKind {
    PushButton,
    DefPushButton,
    RadioButton,   // automatic: checking one unchecks the others of its group
    CheckBox,      // automatic
    StaticLeft,
    StaticRight,
    StaticCenter,
    GroupBox,
    Edit,
    DropDownList,  // a list whose closed part shows the selected entry; not editable
    ListBox,
    Icon,          // text: a Qt resource path, or empty for the application's icon
};

// Style flags of a control.
enum ControlFlag : uint32_t {
    CTL_GROUP = 1u << 0,       // first control of a group (radio buttons of a group are exclusive)
    CTL_READONLY = 1u << 1,    // edit: shows text, cannot be typed into
    CTL_AUTOHSCROLL = 1u << 2, // edit: text may run past the box and scrolls
    CTL_DISABLED = 1u << 3,    // created disabled
    CTL_HIDDEN = 1u << 4,      // created hidden
};

struct DlgControl {
    int id = -1; // -1 for controls nobody addresses (labels)
    ControlKind kind = ControlKind::StaticLeft;
    std::string text;
    std::vector<std::string> items; // initial entries of lists
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units; for lists cy includes the dropped part
    uint32_t flags = 0;
};

struct DlgTemplate {
    int id = 0;
    int cx = 0, cy = 0; // dialog units
    std::string caption; // empty with `child` set: a bar without caption
    int fontPointSize = 8;
    std::string fontFace = "MS Sans Serif";
    bool child = false;  // child window (control bar) rather than a modal frame
    std::vector<DlgControl> controls; // in tab order

    const DlgControl *Find(int controlId) const;
};

// The font a template asks for, resolved to what this system has: the classic dialog face
// is mapped to the desktop's sans-serif face at the same point size, narrowed where needed
// so that it fits the base units the classic layouts were drawn for.
QFont TemplateFont(const DlgTemplate &tpl);

// Pixels per dialog unit of a font, kept as the two base units.
struct DialogUnits {
    int baseX = 1; // average character width in pixels
    int baseY = 1; // character height in pixels

    static DialogUnits FromFont(const QFont &font);
    // The units the templates in the classic dialog face were laid out in: 6 x 13 pixels for
    // 8 points at 96 dots per inch, scaled with the point size and the resolution.
    static DialogUnits Classic(int pointSize, double dotsPerInch);
    int X(int dlu) const;
    int Y(int dlu) const;
    QRect Rect(int x, int y, int cx, int cy) const;
    QSize Size(int cx, int cy) const;
};

// Notifications a template's controls send to their owner.
enum class ControlNotify {
    Clicked,    // button, radio button or check box clicked (by the user or click())
    SelChange,  // the user picked another entry of a list
    CloseUp,    // the dropped part of a drop-down list closed
    EditChange, // the user changed an edit's text
};
using NotifyHandler = std::function<void(int id, ControlNotify code)>;

// A drop-down list that reports the closing of its dropped part, and tells its host when its
// entries change (onEntriesChanged), so that the host can give it the room they need.
class DropDownList : public QComboBox {
public:
    explicit DropDownList(QWidget *parent = nullptr);
    std::function<void()> onCloseUp;
    std::function<void()> onEntriesChanged;
    // Also called when the list is merely hidden; only a dropped part that was open closes.
    void hidePopup() override;

private:
    void entriesChanged(int first, int last);

    // The widest entry in `fontOfWidest_` when the host last laid the row out for it.
    bool widestKnown_ = false;
    int widest_ = 0;
    QFont fontOfWidest_;
};

// The units a template is laid out in: the classic units for the classic dialog face (so
// that the layout stays as drawn whatever face stands in for it), else those of `font`.
DialogUnits TemplateUnits(const DlgTemplate &tpl, const QFont &font);

// The part of a built control that its own text is drawn in (buttons, radio buttons, check
// boxes, labels, the closed part of a drop-down list); empty for other kinds.
QRect ControlTextRect(const QWidget *control);

// The widgets built from one template, looked up by control id. Owned by the host widget.
class TemplateControls {
public:
    QWidget *Control(int id) const;
    template <class W> W *ControlAs(int id) const { return dynamic_cast<W *>(Control(id)); }
    const DlgTemplate &Template() const { return tpl_; }
    const DialogUnits &Units() const { return units_; }
    // Every control built, labels included, in template order.
    const std::vector<QWidget *> &Widgets() const { return widgets_; }
    // The radio buttons of the group that holds `id`, in template order (empty if none).
    std::vector<int> RadioGroup(int id) const;
    // Check `id` and uncheck the rest of its group; an id outside any group unchecks nothing.
    void CheckRadioButton(int id);
    // Position of the checked button within the group that starts at `firstId`, or -1.
    int CheckedRadioIndex(int firstId) const;
    // Check the button at `index` of the group starting at `firstId`; -1 or out of range
    // leaves none checked.
    void SetCheckedRadioIndex(int firstId, int index);
    // Replace the notification handler.
    void SetNotifyHandler(NotifyHandler handler) { handler_ = std::move(handler); }

private:
    friend TemplateControls *BuildTemplate(const DlgTemplate &, QWidget *, NotifyHandler);
    TemplateControls(const DlgTemplate &tpl, const DialogUnits &units) : tpl_(tpl), units_(units) {}
    void Notify(int id, ControlNotify code) const;

    // Each control as wide as its template says or its texts need in the host's font; what
    // stands to its right in its row moves along by what it grew (less the free room it had),
    // a frame widens to hold what it holds, and the host widens to hold every row.
    void layOut(QWidget *host);

    DlgTemplate tpl_;
    DialogUnits units_;
    std::map<int, QWidget *> byId_;
    std::vector<QWidget *> widgets_; // in template order
    std::vector<std::vector<int>> radioGroups_;
    NotifyHandler handler_;
};

// Build the controls of `tpl` as children of `host`, set the host's font and size (a modal
// dialog gets a fixed size, a bar its minimum size) and return the lookup table, which the
// host owns and deletes with itself. Every text shows in the host's font: a control whose
// texts need more room than its template gives grows (also when a list's entries change
// later), which moves the rest of its row along and may widen the host.
TemplateControls *BuildTemplate(const DlgTemplate &tpl, QWidget *host, NotifyHandler handler = {});

// Colours of dialogs and message boxes for the whole program (background, text). Dialogs
// built after the call use them; without a call the desktop palette stays.
void SetDialogBkColor(const QColor &background, const QColor &text);
void ApplyDialogColors(QWidget *widget);

class DataExchange;

// A modal dialog built from a template, in the usual shape: OnInitDialog fills the controls
// (by default through DoDataExchange), OK validates them back, Cancel takes nothing.
class CDialog : public QDialog {
public:
    explicit CDialog(const DlgTemplate &tpl, QWidget *parent = nullptr);
    ~CDialog() override;

    // Initialise, run modally and return IDOK or IDCANCEL. With a modal hook installed
    // (tests), the hook drives the open dialog instead of an event loop.
    int DoModal();
    // Initialise and show without blocking (tests, or a caller that runs its own loop).
    void Open();

    QWidget *GetDlgItem(int id) const { return controls_->Control(id); }
    template <class W> W *Item(int id) const { return controls_->ControlAs<W>(id); }
    TemplateControls &Controls() const { return *controls_; }

    // Move the values into the controls (false) or validate and read them back (true).
    // False when a field failed validation; its message has been shown and it has the focus.
    bool UpdateData(bool saveAndValidate);

    // Result code after the dialog ended (IDOK, IDCANCEL), 0 while open.
    int ResultCode() const { return resultCode_; }
    void EndDialog(int result);

    // Accept/reject from Qt (Enter, Escape, window close) go through OnOK/OnCancel.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    // What DoModal does when a hook is installed; returns the previous hook.
    using ModalHook = std::function<void(CDialog &)>;
    static ModalHook SetModalHook(ModalHook hook);

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange &dx);
    virtual void OnOK();
    virtual void OnCancel();
    // Any control notification other than the clicks of buttons 1 and 2.
    virtual void OnNotify(int id, ControlNotify code);

private:
    void Dispatch(int id, ControlNotify code);

    TemplateControls *controls_ = nullptr;
    int resultCode_ = 0;
};

#endif
