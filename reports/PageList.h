#pragma once

#include "Page.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class QFile;
class QLockFile;

namespace norva {

// The pages of one run, in page order, in one file of pages in a temporary folder of the run,
// found by a table of offsets kept in memory. The folder goes when the list does (at the end
// of the run, or when the program exits), removed on a thread of its own so that closing a
// large preview does not wait for the disk. Folders that ended processes left behind go when
// the next list is made.
//
// A list made with a sink keeps no pages: each goes to the sink as it is finished (the print
// command writes it straight into its output), and the list only counts them.
class PageList {
public:
    using Sink = std::function<bool(const Page &page, QString *error)>;

    explicit PageList(Sink sink = {});
    ~PageList();
    PageList(const PageList &) = delete;
    PageList &operator=(const PageList &) = delete;

    // False when the temporary folder could not be made; error() says why.
    bool isValid() const { return m_sink || (m_dir && m_dir->isValid() && m_file); }
    QString folder() const { return m_dir ? m_dir->path() : QString(); }

    int count() const { return m_sink ? m_sunk : int(m_offsets.size()); }
    bool isEmpty() const { return count() == 0; }

    // Writes the page as the next one. False with error() set when it could not be written.
    bool append(const Page &page);
    // Page index (0-based) read back; false with error() set (always, with a sink). Safe from
    // any thread.
    bool read(int index, Page *page) const;

    // Replaces the placeholder on every page by the number of pages, right-aligned in four
    // positions. False with error() set when a page could not be rewritten.
    bool fillInPageTotal();

    void clear();
    QString error() const;

    static constexpr const char *TotalPlaceholder = "?PP?";
    static QString fourPositions(int number) { return QStringLiteral("%1").arg(number, 4); }

    // Waits until the folders of lists already gone are removed (at the program's end).
    static void waitForRemovals();
    // Called on the removing thread once a folder is gone (tests).
    static void setRemovalObserver(std::function<void(const QString &folder)> observer);
    // Removes, on threads of their own, the page folders whose process no longer runs. The
    // program does it at start, and the first list of a process made before.
    static void removeLeftFolders();

private:
    bool writeAt(qint64 offset, const QByteArray &bytes);
    void setError(const QString &error) const;

    Sink m_sink;
    int m_sunk = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Held while the list lives; one whose process has ended marks a folder left behind.
    std::unique_ptr<QLockFile> m_owner;
    std::unique_ptr<QFile> m_file; // the pages, one after the other
    QList<qint64> m_offsets;
    QList<qint32> m_sizes;
    qint64 m_end = 0;      // where the next page goes
    mutable QMutex m_lock; // one seek-and-read at a time
    mutable QString m_error;
};

} // namespace norva
