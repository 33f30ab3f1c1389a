// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/recentfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

// Keeps file paths, newest first and without duplicates, and mirrors them in QSettings. Add and
// Remove change the list in memory and then write all of it, so ReadList must run before them or
// the first change overwrites the stored list.
CRecentFileList::CRecentFileList(const QString &section, int size)
    : section_(section), maxSize_(size > 0 ? size : 1)
{
}

void CRecentFileList::ReadList()
{
    QSettings settings;
    settings.beginGroup(section_);
    entries_.clear();
    for (int i = 0; i < maxSize_; ++i) {
        const QString path = settings.value(QStringLiteral("File%1").arg(i + 1)).toString();
        if (!path.isEmpty() && !entries_.contains(path))
            entries_ << path;
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings;
    settings.beginGroup(section_);
    // Goes up to the limit, not the entry count: with two entries and a limit of four, File3 and
    // File4 are removed, so dropped paths do not return at the next read.
    for (int i = 0; i < maxSize_; ++i) {
        const QString key = QStringLiteral("File%1").arg(i + 1);
        if (i < entries_.size())
            settings.setValue(key, entries_[i]);
        else
            settings.remove(key);
    }
}

void CRecentFileList::Add(const QString &path)
{
    if (path.isEmpty())
        return;
    // Made absolute so that a relative and a full path to one file match as the same entry.
    const QString full = QFileInfo(path).absoluteFilePath();
    entries_.removeAll(full);
    entries_.prepend(full);
    while (entries_.size() > maxSize_)
        entries_.removeLast();
    WriteList();
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= entries_.size())
        return;
    entries_.removeAt(index);
    WriteList();
}

QString CRecentFileList::MenuText(int index) const
{
    if (index < 0 || index >= entries_.size())
        return {};
    const QFileInfo info(entries_[index]);
    QString name = info.absolutePath() == QDir::currentPath() ? info.fileName() : entries_[index];
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The name goes in last, so a %1 or %2 inside it is not replaced.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(name);
}
