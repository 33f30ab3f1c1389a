// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/helpwin.h"

#include "platform/screenfit.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Shows a Markdown manual in a text browser, with a contents tree and a search row. SetManual
// renders the text, drops the old matches, rebuilds the tree and repeats a search still in the
// field. Tree items store their heading's character position under this role, and choosing one
// passes it to GoToBlock. Find fills matches_ in document order, and ShowMatch keeps current_, the
// browser's cursor and the "n of m" label in step. Positions and matches refer to the text now
// loaded, so both are renewed whenever it changes.
constexpr int kPositionRole = Qt::UserRole + 1;

// The level of a heading the contents list shows (1 to 3); 0 for any other block.
int ContentsLevel(const QTextBlock &b)
{
    // Ordinary paragraphs have heading level 0, and levels 4 and deeper are folded into the same
    // 0, so callers need only one test.
    const int level = b.blockFormat().headingLevel();
    return level >= 1 && level <= 3 ? level : 0;
}

// Enter in the search field goes to the next match, Shift+Enter to the previous one.
class SearchKeys : public QObject {
public:
    // The parent owns the filter; passing the window as parent as well as `help` ties its life to
    // the pointer it keeps.
    SearchKeys(HelpWindow *help, QObject *parent) : QObject(parent), help_(help) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Key_Return is the main key, Key_Enter the one on the keypad.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                help_->FindNext(key->modifiers() & Qt::ShiftModifier);
                // True ends the handling here, so the line edit never sees the key.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    HelpWindow *help_;
};

} // namespace

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("TRAXIS Help"));
    setAttribute(Qt::WA_QuitOnClose, false); // an open manual does not keep the program running
    browser_ = new QTextBrowser(this);
    browser_->setOpenLinks(false); // the manual is read here; nothing is fetched
    contents_ = new QTreeWidget(this);
    contents_->setHeaderLabel(QStringLiteral("Contents"));
    // Titles are never cut short: the column takes the width of the longest, and what does
    // not fit the pane scrolls.
    contents_->header()->setStretchLastSection(false);
    contents_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(new SearchKeys(this, this));
    state_ = new QLabel(this);
    auto *previous = new QPushButton(QStringLiteral("&Previous"), this);
    auto *next = new QPushButton(QStringLiteral("&Next"), this);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("&Find:"), this));
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(previous);
    searchRow->addWidget(next);
    searchRow->addWidget(state_);
    // Item 0 is the label added first above; the cast relies on that order. As its buddy, the
    // field gets the focus on the label's Alt+F.
    static_cast<QLabel *>(searchRow->itemAt(0)->widget())->setBuddy(search_);

    split_ = new QSplitter(this);
    split_->addWidget(contents_);
    split_->addWidget(browser_);
    split_->setStretchFactor(1, 3);
    split_->setSizes({240, 720});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(split_, 1);
    resize(980, 720);
    KeepOnScreen(this); // a small screen gets a smaller window

    // This also runs when the clear button empties the field, which removes the highlights and the
    // label text.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &t) { Find(t); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        search_->setFocus();
        search_->selectAll();
    });
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this, [this] { FindNext(false); });
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this,
            [this] { FindNext(true); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    connect(next, &QPushButton::clicked, this, [this] { FindNext(false); });
    connect(previous, &QPushButton::clicked, this, [this] { FindNext(true); });
    // Activation covers the keyboard, the next connection a single click. Where one click raises
    // both signals, the second jump goes to the same place and changes nothing.
    connect(contents_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { GoToBlock(item->data(0, kPositionRole).toInt()); });
    connect(contents_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { GoToBlock(item->data(0, kPositionRole).toInt()); });
}

void HelpWindow::SetManual(const QString &markdown)
{
    browser_->setMarkdown(markdown);
    // The old cursors belong to the text just replaced and must not be stepped through any more.
    matches_.clear();
    current_ = -1;
    BuildContents();
    if (!search_->text().isEmpty())
        Find(search_->text());
}

bool HelpWindow::LoadManual(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The message is itself loaded as a manual, so the contents list and matches of an earlier
        // one go too. The two-argument arg() fills both places in one pass, so a "%2" inside the
        // path stays as it is.
        SetManual(QStringLiteral("# Help is not available\n\nThe manual %1 cannot be read: %2.\n")
                      .arg(path, file.errorString()));
        return false;
    }
    SetManual(QString::fromUtf8(file.readAll()));
    return true;
}

void HelpWindow::BuildContents()
{
    contents_->clear();
    std::vector<QTreeWidgetItem *> parents; // the last item of each level above the current
    for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next()) {
        const int level = ContentsLevel(b);
        if (level == 0)
            continue;
        // Leaves at most level - 1 entries, so that the last one is the parent. Levels 1, 2, 2 as
        // A, B, C: the stack goes [A], [A, B], is cut to [A] for C, and C lands beside B.
        while (static_cast<int>(parents.size()) >= level)
            parents.pop_back();
        QTreeWidgetItem *item = parents.empty() ? new QTreeWidgetItem(contents_)
                                                : new QTreeWidgetItem(parents.back());
        item->setText(0, b.text());
        item->setData(0, kPositionRole, b.position());
        while (static_cast<int>(parents.size()) < level - 1)
            parents.push_back(item); // a level skipped: hang deeper headings here
        parents.push_back(item);
    }
    // Opens the top items, so their children show. This must precede the fitting, which measures
    // children only under expanded items.
    contents_->expandToDepth(0);
    FitContentsPane();
}

// Makes the contents pane as wide as the chapter titles it shows at first need, up to
// half the window; the manual's text keeps the rest.
void HelpWindow::FitContentsPane()
{
    const QFontMetrics fm(contents_->font());
    // Room besides the text: the frame on both sides, about three characters of air and a vertical
    // scroll bar.
    const int margins = 2 * contents_->frameWidth() + 3 * fm.averageCharWidth() +
                        contents_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, contents_);
    int wanted = 0;
    for (int i = 0; i < contents_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = contents_->topLevelItem(i);
        // A top title starts one indentation in, its children two; anything deeper is not
        // measured.
        wanted = std::max(wanted, contents_->indentation() + fm.horizontalAdvance(top->text(0)));
        for (int j = 0; top->isExpanded() && j < top->childCount(); ++j)
            wanted = std::max(wanted, 2 * contents_->indentation() + fm.horizontalAdvance(top->child(j)->text(0)));
    }
    const QList<int> sizes = split_->sizes();
    const int total = std::max(sizes.value(0) + sizes.value(1), width());
    const int pane = std::clamp(wanted + margins, 240, total / 2);
    split_->setSizes({pane, std::max(1, total - pane)});
}

// Uses the same walk and level test as BuildContents, so there is one title for each tree item.
QStringList HelpWindow::Headings() const
{
    QStringList titles;
    for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next())
        if (ContentsLevel(b) > 0)
            titles << b.text();
    return titles;
}

bool HelpWindow::ShowTopic(const QString &title)
{
    // Takes headings of any level, also those the contents list leaves out. The text must match
    // exactly, case included, and the first of several equal titles wins.
    for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() > 0 && b.text() == title) {
            GoToBlock(b.position());
            return true;
        }
    return false;
}

void HelpWindow::GoToBlock(int position)
{
    QTextCursor c(browser_->document());
    c.setPosition(position);
    // Moves the reading position from which Find picks its first match. It may scroll as well, so
    // the scroll bar is set afterwards.
    browser_->setTextCursor(c);
    // The heading at the top of the page, not just somewhere in view.
    const QRectF r = browser_->document()->documentLayout()->blockBoundingRect(c.block());
    // The scroll bar limits the value to its range, so a heading near the end may stay below the
    // top.
    browser_->verticalScrollBar()->setValue(static_cast<int>(r.top()));
}

int HelpWindow::Find(const QString &text)
{
    matches_.clear();
    current_ = -1;
    QList<QTextEdit::ExtraSelection> marks;
    if (!text.isEmpty()) {
        QTextCharFormat mark;
        mark.setBackground(QColor(255, 255, 0));
        mark.setForeground(QColor(0, 0, 0));
        QTextDocument *doc = browser_->document();
        // Each search starts behind the previous match, so matches do not overlap: "aa" in "aaaa"
        // is found twice. A null cursor ends the loop.
        for (QTextCursor c = doc->find(text, 0); !c.isNull(); c = doc->find(text, c)) {
            matches_ << c;
            marks << QTextEdit::ExtraSelection{c, mark};
        }
    }
    // Done before the early returns, because an empty list is what removes the old highlights.
    browser_->setExtraSelections(marks);
    if (text.isEmpty()) {
        state_->clear();
        return 0;
    }
    if (matches_.isEmpty()) {
        state_->setText(QStringLiteral("Not found"));
        return 0;
    }
    // The first match at or after the reading position, so typing does not jump back.
    const int from = browser_->textCursor().selectionStart();
    int first = 0;
    while (first < matches_.size() && matches_[first].selectionStart() < from)
        ++first;
    // With no match from the reading position on, the first in the document is taken.
    ShowMatch(first < matches_.size() ? first : 0);
    return static_cast<int>(matches_.size());
}

void HelpWindow::FindNext(bool backwards)
{
    // Also keeps the remainder below from dividing by zero.
    if (matches_.isEmpty())
        return;
    const int n = static_cast<int>(matches_.size());
    // Adding n before the second remainder keeps the index from going negative: with 5 matches,
    // back from 0 gives -1, then 4; forward from 4 gives 0.
    ShowMatch(((current_ + (backwards ? -1 : 1)) % n + n) % n);
}

void HelpWindow::ShowMatch(int index)
{
    // `index` counts from 0 and must lie within matches_; the label counts from 1.
    current_ = index;
    browser_->setTextCursor(matches_[index]);
    browser_->ensureCursorVisible();
    state_->setText(QStringLiteral("%1 of %2").arg(index + 1).arg(matches_.size()));
}
