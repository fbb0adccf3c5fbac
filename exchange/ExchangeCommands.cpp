#include "ExchangeCommands.h"
#include "data/Counted.h"

#include "ExchangeFiles.h"
#include "PhoneBookTransfer.h"

#include "data/ErrorReporter.h"
#include "data/MessagePresenter.h"
#include "data/ThreadFiles.h"

namespace norva {

namespace {

// Messages of the data layer as one line each on standard error; questions take their default.
class StreamPresenter : public MessagePresenter {
public:
    explicit StreamPresenter(QTextStream &err) : m_err(err) {}
    int present(const MessageRequest &request) override
    {
        m_err << "norvapbk: " << request.title << ": " << QString(request.text).replace(u'|', u' ').simplified() << '\n';
        m_err.flush();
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
    if (!oneFile(args, "import", err, path))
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
    if (!importExchangeFile(files, path, old, 0, {}, summary, &why))
        return refuse(err, QStringLiteral("cannot import %1: %2").arg(path, why));
    err << "norvapbk: imported " << summary.summary() << '\n';
    err.flush();
    return 0;
}

int runExport(const QStringList &args, QTextStream &, QTextStream &err)
{
    QString path, why;
    if (!oneFile(args, "export", err, path))
        return 2;
    const ExchangeKind kind = exchangeKindOf(path);
    if (kind != ExchangeKind::VCard && kind != ExchangeKind::Csv)
        return refuse(err, QStringLiteral("cannot export to %1: give a .vcf or .csv file name").arg(path));
    CommandReporting reporting(err);
    ThreadFiles files;
    qsizetype written = 0;
    if (!exportPhoneBook(files, path, written, &why))
        return refuse(err, QStringLiteral("cannot export to %1: %2").arg(path, why));
    err << "norvapbk: exported " << counted(written, "card", "cards") << " to " << path << '\n';
    err.flush();
    return 0;
}

} // namespace norva
