/*
 * Holds a run's finished pages in one temporary file inside a private folder in the temp
 * directory, or passes each page to a sink callback instead. Appended pages are serialized at the
 * file's end, and their offsets and sizes are kept in order. read() seeks back to one page, and
 * fillInPageTotal() rewrites the pages that hold the total placeholder once the count is known.
 * Each folder carries an owner lock and is removed on a background thread when its list is
 * destroyed. The first list built in a process sweeps away folders whose owners have ended.
 */
#include "PageList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMutexLocker>

#include <mutex>
#include <thread>
#include <vector>

namespace norva {

namespace {

constexpr const char *FolderPrefix = "norvapbk-pages-";
constexpr const char *OwnerLock = "owner.lock";
// A folder without an owner's lock (made by an earlier version) counts as left behind after this.
constexpr qint64 UnownedAgeSeconds = 24 * 60 * 60;

// Removes folders on threads of their own; joins them at waitForRemovals() and at exit.
class FolderRemover {
public:
    // When the static instance is destroyed at exit, it joins every removal thread still running.
    ~FolderRemover() { wait(); }

    void remove(const QString &folder)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The observer is copied when the removal is requested, so a later setObserver does not
        // reach removals already started.
        m_threads.emplace_back([folder, observer = m_observer] {
            QDir(folder).removeRecursively();
            if (observer)
                observer(folder);
        });
    }
    void wait()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // The threads are swapped out under the mutex and joined outside it, so remove() can
            // still be called meanwhile. Threads added after the swap wait for the next wait().
            threads.swap(m_threads);
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    void setObserver(std::function<void(const QString &)> observer)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_observer = std::move(observer);
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::function<void(const QString &)> m_observer;
};

FolderRemover &remover()
{
    static FolderRemover instance;
    return instance;
}

// The owner's lock of each list's folder, held while the list lives: a lock whose process has
// ended is stale, and its folder is left behind.
std::unique_ptr<QLockFile> lockFolder(const QString &folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QLatin1String(OwnerLock)));
    lock->setStaleLockTime(0);
    // The lock is tried once without waiting; if it is not taken, the list runs without an owner
    // lock.
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

} // namespace

void PageList::removeLeftFolders()
{
    const QDir temp(QDir::tempPath());
    const QFileInfoList folders =
        temp.entryInfoList({QLatin1String(FolderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        const QString lockPath = QDir(folder.filePath()).filePath(QLatin1String(OwnerLock));
        bool left = false;
        if (QFileInfo::exists(lockPath)) {
            QLockFile lock(lockPath);
            lock.setStaleLockTime(0);
            // tryLock removes a lock whose process no longer runs, and then takes it.
            left = lock.tryLock(0);
            // The lock just taken is released before the folder goes to the remover thread.
            if (left)
                lock.unlock();
        } else {
            // A folder without a lock file counts as left only once it has gone a day unmodified;
            // one last modified 25 hours ago is removed.
            left = folder.lastModified().secsTo(QDateTime::currentDateTime()) > UnownedAgeSeconds;
        }
        if (left)
            remover().remove(folder.filePath());
    }
}

void PageList::waitForRemovals()
{
    remover().wait();
}

void PageList::setRemovalObserver(std::function<void(const QString &)> observer)
{
    remover().setObserver(std::move(observer));
}

PageList::PageList(Sink sink) : m_sink(std::move(sink))
{
    static std::once_flag cleaned;
    // The sweep runs once per process, when the first list is built, whether or not that list uses
    // a sink.
    std::call_once(cleaned, [] { removeLeftFolders(); });
    // With a sink no folder or file is made, and pages go straight to the sink.
    if (m_sink)
        return;
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + QLatin1String(FolderPrefix)
                                            + QStringLiteral("XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = m_dir->errorString();
        return;
    }
    // If the lock fails, m_owner stays null and no error is set; the list still works.
    m_owner = lockFolder(m_dir->path());
    auto file = std::make_unique<QFile>(m_dir->filePath(QStringLiteral("pages.npg")));
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file->fileName()), file->errorString());
        return;
    }
    m_file = std::move(file);
}

PageList::~PageList()
{
    // The file is closed and the owner lock released before the folder is handed off, so neither
    // is still open inside it during removal.
    if (m_file)
        m_file->close();
    m_file.reset();
    m_owner.reset();
    if (m_dir && m_dir->isValid()) {
        // Auto-removal is turned off so that QTemporaryDir does not delete the folder on this
        // thread; the remover deletes it in the background.
        m_dir->setAutoRemove(false);
        remover().remove(m_dir->path());
    }
}

void PageList::setError(const QString &error) const
{
    // Takes no lock of its own; writeAt, read and the sink branch of append hold m_lock when they
    // call it.
    m_error = error;
}

QString PageList::error() const
{
    QMutexLocker guard(&m_lock);
    return m_error;
}

bool PageList::writeAt(qint64 offset, const QByteArray &bytes)
{
    QMutexLocker guard(&m_lock);
    // A failed seek and a short write are both failures.
    if (!m_file->seek(offset) || m_file->write(bytes) != bytes.size()) {
        setError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_file->fileName()), m_file->errorString()));
        return false;
    }
    return true;
}

bool PageList::append(const Page &page)
{
    if (m_sink) {
        QString error;
        if (!m_sink(page, &error)) {
            QMutexLocker guard(&m_lock);
            setError(error);
            return false;
        }
        // Pages given to the sink are only counted; nothing is kept to read back.
        ++m_sunk;
        return true;
    }
    if (!isValid()) {
        setError(QStringLiteral("no folder for the pages: %1")
                     .arg(m_error.isEmpty() && m_dir ? m_dir->errorString() : m_error));
        return false;
    }
    const QByteArray bytes = pageBytes(page);
    // Pages follow one another: a first page of 300 bytes lies at 0, and the next starts at 300.
    const qint64 offset = m_end;
    if (!writeAt(offset, bytes))
        return false;
    m_end += bytes.size();
    m_offsets.append(offset);
    m_sizes.append(qint32(bytes.size()));
    return true;
}

bool PageList::read(int index, Page *page) const
{
    QMutexLocker guard(&m_lock);
    // The message gives index + 1, a one-based page number.
    if (index < 0 || index >= count() || !m_file) {
        setError(QStringLiteral("no page %1").arg(index + 1));
        return false;
    }
    QByteArray bytes;
    if (m_file->seek(m_offsets.at(index)))
        bytes = m_file->read(m_sizes.at(index));
    QString error;
    // A short read reports the device's error text, while a full read that fails to parse names
    // the page, one-based.
    if (bytes.size() != m_sizes.at(index))
        error = m_file->errorString();
    else if (!pageFromBytes(bytes, page, &error))
        error = QStringLiteral("page %1: %2").arg(index + 1).arg(error);
    if (!error.isEmpty()) {
        setError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_file->fileName()), error));
        return false;
    }
    return true;
}

bool PageList::fillInPageTotal()
{
    if (m_sink)
        return true; // the sink wrote the total's place
    const QString placeholder = QString::fromLatin1(TotalPlaceholder);
    const QString total = fourPositions(count());
    for (int i = 0; i < count(); ++i) {
        Page page;
        if (!read(i, &page))
            return false;
        bool changed = false;
        for (PageItem &item : page.items) {
            if (item.kind == PageItem::Text && item.text.contains(placeholder)) {
                item.text.replace(placeholder, total);
                // The run's width is measured again for the new text, so the stored advance
                // matches what is drawn.
                item.rect.setWidth(ReportMeasure::width(page.fonts.at(item.font), item.text));
                changed = true;
            }
        }
        if (!changed)
            continue;
        // The total has as many characters as its placeholder: the page keeps its size and place.
        const QByteArray bytes = pageBytes(page);
        // A page of the same size is overwritten in place. Otherwise its new bytes go to the end
        // and its entry moves there, and the old bytes stay in the file unreferenced.
        if (bytes.size() == m_sizes.at(i)) {
            if (!writeAt(m_offsets.at(i), bytes))
                return false;
        } else {
            if (!writeAt(m_end, bytes))
                return false;
            m_offsets[i] = m_end;
            m_sizes[i] = qint32(bytes.size());
            m_end += bytes.size();
        }
    }
    return true;
}

void PageList::clear()
{
    QMutexLocker guard(&m_lock);
    // Emptying the file lets the next append start at offset 0 again, and the sink's count is
    // reset as well.
    if (m_file)
        m_file->resize(0);
    m_offsets.clear();
    m_sizes.clear();
    m_end = 0;
    m_sunk = 0;
}

} // namespace norva
