#include "ExchangeCommands.h"

#include "ExchangeFiles.h"
#include "PhoneBookTransfer.h"

#include "data/DataFile.h"
#include "data/ErrorReporter.h"
#include "data/MessagePresenter.h"
#include "data/ThreadFiles.h"

#include <QFileInfo>

namespace norva {

namespace {

// Messages of the data layer as one line each on standard error. A question is answered No
// (or Cancel): a command has no one to try again for it, and must end.
class StreamPresenter : public MessagePresenter {
public:
    explicit StreamPresenter(QTextStream &err) : m_err(err) {}
    int present(const MessageRequest &request) override
    {
        m_err << "norvapbk: " << request.title << ": " << QString(request.text).replace(u'|', u' ').simplified() << '\n';
        m_err.flush();
        const QStringList buttons = QString(request.buttons).remove(u'&').split(u'|');
        for (const char *refusal : {"No", "Cancel"}) {
            if (const qsizetype i = buttons.indexOf(QLatin1String(refusal)); i >= 0)
                return int(i) + 1;
        }
        return request.defaultButton;
    }

private:
    QTextStream &m_err;
};

// The presenter and a fatal handler that does not end the process, for one command.
class CommandReporting {
public:
    explicit CommandReporting(QTextStream &err) : m_presenter(err), m_previous(messagePresenter())
    {
        installMessagePresenter(&m_presenter);
        ErrorReporter::instance().setFatalHandler([](const QString &) {});
    }
    ~CommandReporting() { installMessagePresenter(m_previous); }

private:
    StreamPresenter m_presenter;
    MessagePresenter *m_previous;
};

int refuse(QTextStream &err, const QString &text)
{
    err << "norvapbk: " << text << '\n';
    err.flush();
    return 2;
}

bool oneFile(const QStringList &args, const char *command, QTextStream &err, QString &path)
{
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        err << "usage: norvapbk " << command << " FILE\n";
        err.flush();
        return false;
    }
    path = args[0];
    return true;
}

} // namespace

int runImport(const QStringList &args, QTextStream &, QTextStream &err)
{
    QString path, why;
    QStringList rest = args;
    const bool all = rest.removeAll(QStringLiteral("--all")) > 0;
    if (!oneFile(rest, "import [--all]", err, path))
        return 2;
    // Refusals that need no data file come before one is made.
    if (!exchangeSourceAcceptable(path, &why))
        return refuse(err, QStringLiteral("cannot import %1: %2").arg(path, why));
    CommandReporting reporting(err);
    ThreadFiles files;
    const bool old = exchangeKindOf(path) == ExchangeKind::OldPhoneBook;
    if (old) {
        if (files.card().open() != Level::Benign)
            return refuse(err, QStringLiteral("cannot import %1: the data file could not be opened").arg(path));
        const bool holdsCards = files.card().hasRecords();
        files.card().close();
        if (holdsCards)
            return refuse(err, QStringLiteral("cannot import %1: the data file already holds cards").arg(path));
    }
    ExchangeSummary summary;
    if (!importExchangeFile(files, path, old, 0, {}, summary, &why, all))
        return refuse(err, QStringLiteral("cannot import %1: %2; nothing was added").arg(path, why));
    err << "norvapbk: imported " << summary.summary() << '\n';
    err.flush();
    // What was read went in; a record left out makes the import partial.
    return summary.complete() ? 0 : 1;
}

int runExport(const QStringList &args, QTextStream &, QTextStream &err)
{
    QString path, why;
    if (!oneFile(args, "export", err, path))
        return 2;
    const ExchangeKind kind = exchangeKindOf(path);
    if (kind != ExchangeKind::VCard && kind != ExchangeKind::Csv)
        return refuse(err, QStringLiteral("cannot export to %1: give a .vcf or .csv file name").arg(path));
    // Only an existing phone book is exported: none is made for it.
    if (!QFileInfo(DataFile::path()).isFile())
        return refuse(err, QStringLiteral("cannot export: there is no %1 in the current folder")
                               .arg(QFileInfo(DataFile::path()).fileName()));
    CommandReporting reporting(err);
    ThreadFiles files;
    qsizetype written = 0;
    UnreadRecords unread;
    if (!exportPhoneBook(files, path, written, &why, &unread))
        return refuse(err, QStringLiteral("cannot export to %1: %2").arg(path, why));
    err << "norvapbk: exported " << counted(written, "card", "cards") << " to " << path;
    if (unread.any()) {
        err << "; the data file is damaged: " << unread.text() << " could not be read\n";
        err.flush();
        return 1;
    }
    err << '\n';
    err.flush();
    return 0;
}

} // namespace norva
