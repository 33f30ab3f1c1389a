// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: a manual written in Markdown, shown with a contents list made from its
// headings and a search field that finds and highlights every match.
#ifndef TRAXIS_PLATFORM_HELPWIN_H
#define TRAXIS_PLATFORM_HELPWIN_H

#include <QTextCursor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSplitter;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows `markdown`; the contents list is rebuilt from its headings (levels 1 to 3).
    void SetManual(const QString &markdown);
    // Reads the manual from a file or resource; false (and a note in the window) if unreadable.
    bool LoadManual(const QString &path);

    // Scrolls to the first heading whose text is `title`; false if there is none.
    bool ShowTopic(const QString &title);
    // Highlights every match of `text` (case ignored) and moves to the first one after the
    // reading position. Returns the number of matches.
    int Find(const QString &text);
    // Moves to the next (or previous) match of the search text, wrapping at the ends.
    void FindNext(bool backwards = false);

    QTextBrowser *Browser() const { return browser_; }
    QTreeWidget *Contents() const { return contents_; }
    QLineEdit *SearchField() const { return search_; }
    QLabel *SearchState() const { return state_; }
    // The heading titles in document order, as the contents list shows them.
    QStringList Headings() const;

private:
    void BuildContents();
    void FitContentsPane();
    void GoToBlock(int position);
    void ShowMatch(int index);

    QTextBrowser *browser_;
    QTreeWidget *contents_;
    QSplitter *split_;
    QLineEdit *search_;
    QLabel *state_;
    QList<QTextCursor> matches_;
    int current_ = -1;
};

#endif
