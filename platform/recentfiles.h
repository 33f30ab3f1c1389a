// SPDX-License-Identifier: GPL-3.0-or-later
// The recent-file list: the last few documents opened from files, newest first, kept
// between runs in the user's settings.
#ifndef TRAXIS_PLATFORM_RECENTFILES_H
#define TRAXIS_PLATFORM_RECENTFILES_H

#include <QString>
#include <QStringList>

class CRecentFileList {
public:
    // `section` is the settings group, `size` the number of entries kept.
    explicit CRecentFileList(const QString &section = QStringLiteral("Recent File List"),
                             int size = 4);

    // Loads the entries from the settings (entries "File1", "File2", ...).
    void ReadList();
    // Stores the entries; every change is stored at once, so a run that ends abnormally
    // keeps its list too.
    void WriteList() const;

    // Puts `path` first (moving it up when present) and drops the oldest beyond the size.
    void Add(const QString &path);
    void Remove(int index);

    int GetSize() const { return static_cast<int>(entries_.size()); }
    int GetMaxSize() const { return maxSize_; }
    const QString &operator[](int index) const { return entries_[index]; }
    const QStringList &Entries() const { return entries_; }

    // The menu text of entry `index`: "&1 name" with the path shortened to its file name
    // when the file is in the current directory.
    QString MenuText(int index) const;

private:
    QString section_;
    int maxSize_;
    QStringList entries_;
};

#endif
