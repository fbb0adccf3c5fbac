/*
 * Carries out the File menu's Import and Export, plus a card command that exports one card; each
 * starts from a file dialog and ends in a message box. Import reads the chosen file twice.
 * countExchangeFile goes first, to refuse an unreadable file and to word the question from its
 * counts. importExchangeFile follows, with a progress window whose total comes from those counts.
 * Export gives the thread's files to exportPhoneBook, and tellWritten turns the outcome, with any
 * records a damaged data file could not give, into one message. registerExchangeProcedures ties
 * these to their procedure names and to the card command.
 */
#include "ExchangeProcedures.h"
#include "data/Counted.h"

#include "ImportProgress.h"

#include "data/MessagePresenter.h"
#include "data/ThreadFiles.h"
#include "ExchangeFiles.h"
#include "PhoneBookTransfer.h"
#include "shell/CardCommands.h"
#include "shell/CardNotices.h"
#include "shell/FileDialogPresenter.h"
#include "shell/LogicalThread.h"
#include "shell/ProcedureRegistry.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace norva {

namespace {

// Shows one message box and returns presentMessage's answer, for callers that ask something.
int tell(const QString &title, const QString &text, MessageIcon icon, const QString &buttons = QStringLiteral("&OK"))
{
    MessageRequest request;
    request.title = title;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    return presentMessage(request);
}

QString askExportName()
{
    FileDialogRequest ask;
    ask.mode = FileDialogRequest::Mode::Save;
    ask.title = QStringLiteral("Export Cards");
    ask.filter = QStringLiteral("vCard files (*.vcf);;CSV files (*.csv)");
    return askFileName(ask);
}

// A failure shows why. A success with unread records is still shown with an exclamation icon,
// because the file lacks those records.
void tellWritten(bool ok, const QString &path, qsizetype cards, const QString &why, const UnreadRecords &unread = {})
{
    if (!ok) {
        tell(QStringLiteral("Export"), QStringLiteral("%1 could not be written:|%2").arg(path, why),
             MessageIcon::Exclamation);
        return;
    }
    const QString written = QStringLiteral("%1 written to %2.").arg(counted(cards, "card", "cards"), path);
    if (unread.any()) {
        tell(QStringLiteral("Export"),
             written
                 + QStringLiteral("||The data file is damaged: %1 could not be read and are not in it.")
                       .arg(unread.text()),
             MessageIcon::Exclamation);
        return;
    }
    tell(QStringLiteral("Export"), written, MessageIcon::Information);
}

void importCards(LogicalThread &thread)
{
    const QString title = QStringLiteral("Import");
    FileDialogRequest ask;
    ask.title = QStringLiteral("Import Cards");
    ask.filter = QStringLiteral("Phone books (*.vcf *.vcard *.csv *.tps);;vCard files (*.vcf *.vcard);;"
                                "CSV files (*.csv);;Earlier phone book (*.tps);;All files (*)");
    const QString path = askFileName(ask);
    if (path.isEmpty())
        return;
    ThreadFiles &files = thread.files();
    // A first reading counts what the second one adds.
    ExchangeSummary counted;
    QString why;
    // The first reading can walk the whole file before any progress window exists, so only the
    // cursor shows the wait.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool readable = countExchangeFile(files, path, counted, &why);
    QGuiApplication::restoreOverrideCursor();
    if (!readable) {
        tell(title, QStringLiteral("%1 cannot be imported:|%2").arg(path, why), MessageIcon::Exclamation);
        return;
    }
    const bool old = exchangeKindOf(path) == ExchangeKind::OldPhoneBook;
    if (old) {
        // Its numbers are kept, so it can only fill an empty phone book.
        bool holdsCards = true;
        // If the open fails, holdsCards stays true and the import is refused, just as for a phone
        // book with cards.
        if (files.card().open() == Level::Benign) {
            holdsCards = files.card().hasRecords();
            files.card().close();
        }
        if (holdsCards) {
            tell(title,
                 QStringLiteral("The earlier program's phone book keeps its card numbers, so it can only be "
                                "imported into an empty phone book, and this one holds cards."),
                 MessageIcon::Exclamation);
            return;
        }
    }
    MessageRequest question;
    question.title = title;
    question.text = counted.question();
    question.icon = MessageIcon::Question;
    question.buttons = QStringLiteral("&Yes|&No");
    bool all = false;
    // The checkbox is offered only when the first reading found cards already in the phone book;
    // its state goes into all and on to the import. Any answer other than 1 ends here.
    const int answer = counted.duplicates > 0
        ? presentMessage(question, QStringLiteral("&Add the cards already in the phone book too"), all)
        : presentMessage(question);
    if (answer != 1)
        return;
    ExchangeSummary added;
    ImportProgress progress(title, QStringLiteral("Importing %1...").arg(QFileInfo(path).fileName()));
    // The bar runs over cards plus phones from the first reading: 500 cards and 500 phones give a
    // bar of 1000 steps.
    const bool imported =
        importExchangeFile(files, path, old, counted.cards + counted.phones, progress.step(), added, &why, all);
    progress.close();
    // Cancel is checked before the general failure, so a cancelled import is not reported with
    // why.
    if (!imported && progress.cancelled()) {
        tell(title, QStringLiteral("The import was cancelled: nothing was added."), MessageIcon::Information);
        return;
    }
    if (!imported) {
        tell(title, QStringLiteral("Nothing was imported: %1.").arg(why), MessageIcon::Exclamation);
        return;
    }
    // Open windows are told of changed cards only after a successful import.
    CardNotices::instance().announceCardsChanged();
    tell(title, QStringLiteral("Imported %1.").arg(added.summary()), MessageIcon::Information);
}

void exportCards(LogicalThread &thread)
{
    const QString path = askExportName();
    if (path.isEmpty())
        return;
    qsizetype written = 0;
    QString why;
    UnreadRecords unread;
    const bool ok = exportPhoneBook(thread.files(), path, written, &why, &unread);
    tellWritten(ok, path, written, why, unread);
}

// The highlighted card of a browse, read on a connection of its own so that the browse's
// record buffers stay as they are.
void exportOneCard(LogicalThread &, qint32 cardId)
{
    const QString path = askExportName();
    if (path.isEmpty())
        return;
    // A new ThreadFiles, separate from the thread's own, so the browse's buffers are left alone.
    ThreadFiles files;
    ExchangeCard card;
    if (!readCard(files, cardId, card))
        return; // told by the error reporter
    QString why;
    // Always counts one card, with no unread records to report.
    tellWritten(writeExchangeFile(path, {card}, &why), path, 1, why);
}

} // namespace

void registerExchangeProcedures()
{
    // Ties the menu's procedure names to the two functions above, and adds the one-card export to
    // the card commands.
    ProcedureRegistry::instance().add(QString::fromLatin1(procedures::ImportCards), importCards);
    ProcedureRegistry::instance().add(QString::fromLatin1(procedures::ExportCards), exportCards);
    addCardCommand(QStringLiteral("E&xport This Card..."), exportOneCard);
}

} // namespace norva
