#include "ExchangeProcedures.h"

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

void tellWritten(bool ok, const QString &path, qsizetype cards, const QString &why)
{
    if (!ok) {
        tell(QStringLiteral("Export"), QStringLiteral("%1 could not be written:|%2").arg(path, why), MessageIcon::Exclamation);
        return;
    }
    tell(QStringLiteral("Export"), QStringLiteral("%1 cards written to %2.").arg(cards).arg(path), MessageIcon::Information);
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
    // A first reading counts what the second one adds.
    ExchangeSummary counted;
    QString why;
    NoReceiver count;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool readable = readExchangeFile(path, count, counted, &why);
    QGuiApplication::restoreOverrideCursor();
    if (!readable) {
        tell(title, QStringLiteral("%1 cannot be imported:|%2").arg(path, why), MessageIcon::Exclamation);
        return;
    }
    ThreadFiles &files = thread.files();
    const bool old = exchangeKindOf(path) == ExchangeKind::OldPhoneBook;
    if (old) {
        // Its numbers are kept, so it can only fill an empty phone book.
        bool holdsCards = true;
        if (files.card().open() == Level::Benign) {
            holdsCards = files.card().hasRecords();
            files.card().close();
        }
        if (holdsCards) {
            tell(title, QStringLiteral("The earlier program's phone book keeps its card numbers, so it can only be "
                                       "imported into an empty phone book, and this one holds cards."),
                 MessageIcon::Exclamation);
            return;
        }
    }
    if (tell(title, QStringLiteral("%1 will be added.||Go on?").arg(counted.summary()), MessageIcon::Question,
             QStringLiteral("&Yes|&No"))
        != 1)
        return;
    ExchangeSummary added;
    ImportProgress progress(title, QStringLiteral("Importing %1...").arg(QFileInfo(path).fileName()));
    const bool imported = importExchangeFile(files, path, old, counted.cards + counted.phones, progress.step(), added, &why);
    progress.close();
    if (!imported && progress.cancelled()) {
        tell(title, QStringLiteral("The import was cancelled: nothing was added."), MessageIcon::Information);
        return;
    }
    if (!imported) {
        tell(title, QStringLiteral("Nothing was imported: %1.").arg(why), MessageIcon::Exclamation);
        return;
    }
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
    const bool ok = exportPhoneBook(thread.files(), path, written, &why);
    tellWritten(ok, path, written, why);
}

// The highlighted card of a browse, read on a connection of its own so that the browse's
// record buffers stay as they are.
void exportOneCard(LogicalThread &, qint32 cardId)
{
    const QString path = askExportName();
    if (path.isEmpty())
        return;
    ThreadFiles files;
    ExchangeCard card;
    if (!readCard(files, cardId, card))
        return; // told by the error reporter
    QString why;
    tellWritten(writeExchangeFile(path, {card}, &why), path, 1, why);
}

} // namespace

void registerExchangeProcedures()
{
    ProcedureRegistry::instance().add(QString::fromLatin1(procedures::ImportCards), importCards);
    ProcedureRegistry::instance().add(QString::fromLatin1(procedures::ExportCards), exportCards);
    addCardCommand(QStringLiteral("E&xport This Card..."), exportOneCard);
}

} // namespace norva
