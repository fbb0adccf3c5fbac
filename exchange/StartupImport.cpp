/*
 * Offers, at start, to import the earlier program's phone book found in a folder that has no data
 * file yet. offerOldPhoneBook counts the old file and asks the user. importOldPhoneBookInto then
 * builds a fresh data file in a scratch folder, with DataFile's folder moved there while a
 * ThreadFiles connection imports with numbers kept, and renames the result into place. Outcomes
 * are shown as messages and returned as a StartupImport value.
 */
#include "StartupImport.h"

#include "OldPhoneBook.h"
#include "PhoneBookTransfer.h"

#include "data/DataFile.h"
#include "data/MessagePresenter.h"
#include "data/ThreadFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace norva {

namespace {

QString dataFileName()
{
    return QFileInfo(DataFile::path()).fileName();
}

// The data file's folder, moved for the life of the object: every connection made meanwhile
// opens the data file there.
class FolderMoved {
public:
    explicit FolderMoved(const QString &to) : m_previous(DataFile::folder()) { DataFile::fixFolder(to); }
    ~FolderMoved() { DataFile::fixFolder(m_previous); }
    FolderMoved(const FolderMoved &) = delete;
    FolderMoved &operator=(const FolderMoved &) = delete;

private:
    QString m_previous;
};

void tell(const QString &text, MessageIcon icon)
{
    MessageRequest request;
    request.title = QStringLiteral("Earlier Phone Book");
    request.text = text;
    request.icon = icon;
    presentMessage(request);
}

} // namespace

// Empty when the folder already has a data file, so there is never an import over an existing
// phone book; otherwise the old file's name, or empty when there is none.
QString oldPhoneBookToOffer(const QString &folder)
{
    if (QFileInfo::exists(QDir(folder).filePath(dataFileName())))
        return {};
    return findOldPhoneBook(folder);
}

bool importOldPhoneBookInto(const QString &folder, const QString &tps, qsizetype total,
                            const TransferProgress &progress, ExchangeSummary &summary, QString *why)
{
    // Being inside the target folder, the scratch folder is on the same volume as the rename's
    // destination; QTemporaryDir removes it and anything left in it at scope end, after a failure
    // too.
    QTemporaryDir scratch(QDir(folder).filePath(QStringLiteral(".NorvaPBK-import-XXXXXX")));
    if (!scratch.isValid()) {
        if (why)
            *why = QStringLiteral("no room for a new data file in %1: %2").arg(folder, scratch.errorString());
        return false;
    }
    {
        FolderMoved moved(scratch.path());
        ThreadFiles files;
        if (!importExchangeFile(files, tps, true, total, progress, summary, why))
            return false;
    } // the connection closes here, folding its log into the file
    const QString written = scratch.filePath(dataFileName());
    // A non-empty write-ahead log means the close did not fold every change into the file, so
    // moving the file alone would lose them.
    if (QFileInfo::exists(written + QStringLiteral("-wal")) && QFileInfo(written + QStringLiteral("-wal")).size() > 0) {
        if (why)
            *why = QStringLiteral("the new data file was not closed completely");
        return false;
    }
    // rename never replaces: a data file another copy of the program made meanwhile stays.
    if (!QFile::rename(written, QDir(folder).filePath(dataFileName()))) {
        if (why)
            *why = QStringLiteral("the new data file could not be moved into %1").arg(folder);
        return false;
    }
    return true;
}

StartupImport offerOldPhoneBook(const QString &folder, bool declinedBefore, const TransferProgress &progress,
                                const std::function<void()> &ended)
{
    const QString tps = oldPhoneBookToOffer(folder);
    if (tps.isEmpty() || declinedBefore)
        return StartupImport::NotOffered;
    QString why;
    qsizetype phones = 0;
    // cards + phones becomes the progress total, since the writer counts each card and each phone
    // as one step.
    const qsizetype cards = countOldCards(tps, &why, &phones);
    if (cards < 0) {
        tell(QStringLiteral("A phone book of the earlier program was found in this folder, but it cannot be "
                            "read:|%1")
                 .arg(why),
             MessageIcon::Exclamation);
        return StartupImport::Unreadable;
    }
    MessageRequest ask;
    ask.title = QStringLiteral("Earlier Phone Book");
    ask.text = QStringLiteral("A phone book of the earlier program was found in this folder (%1 cards).|Import it now?")
                   .arg(cards);
    ask.icon = MessageIcon::Question;
    ask.buttons = QStringLiteral("&Yes|&No");
    // Any answer other than 1 (the first button, Yes) is taken as declined.
    if (presentMessage(ask) != 1)
        return StartupImport::Declined;
    bool cancelled = false;
    // Records whether the caller's progress asked to stop, so a cancel is told apart from a
    // failure and gets no message.
    const TransferProgress watched = [&](qsizetype done, qsizetype total) {
        cancelled = progress && !progress(done, total);
        return !cancelled;
    };
    ExchangeSummary summary;
    const bool imported = importOldPhoneBookInto(folder, tps, cards + phones, watched, summary, &why);
    if (ended)
        ended();
    if (!imported) {
        if (cancelled)
            return StartupImport::Cancelled;
        tell(QStringLiteral("The phone book of the earlier program could not be imported:|%1").arg(why),
             MessageIcon::Exclamation);
        return StartupImport::Failed;
    }
    tell(QStringLiteral("Imported %1.").arg(summary.summary()), MessageIcon::Information);
    return StartupImport::Imported;
}

} // namespace norva
