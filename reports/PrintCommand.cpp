#include "PrintCommand.h"

#include "PhoneListReport.h"
#include "PhonebookReport.h"
#include "PageRenderer.h"
#include "PageText.h"
#include "Paper.h"
#include "ReportGenerator.h"

#include "data/ErrorReporter.h"
#include "data/MessagePresenter.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <numeric>

namespace norva {

namespace {

constexpr int BatchSize = 25;

// Messages of the file layer and the run become lines on standard error.
class StreamPresenter : public MessagePresenter {
public:
    explicit StreamPresenter(QTextStream &err) : m_err(err) {}
    int present(const MessageRequest &request) override
    {
        QString text = request.text;
        text.replace(QLatin1String("||"), QLatin1String(" ")).replace(QLatin1Char('|'), QLatin1Char(' '));
        m_err << "norvapbk: " << request.title << ": " << text.simplified() << '\n';
        m_err.flush();
        ++m_shown;
        return request.defaultButton;
    }
    int shown() const { return m_shown; }

private:
    QTextStream &m_err;
    int m_shown = 0;
};

// Puts the process-wide presenter and fatal handler back when the command ends.
class MessagesToStream {
public:
    explicit MessagesToStream(QTextStream &err, bool *fatal)
        : m_presenter(err)
        , m_previous(messagePresenter())
    {
        installMessagePresenter(&m_presenter);
        ErrorReporter::instance().setFatalHandler([fatal](const QString &) { *fatal = true; });
    }
    ~MessagesToStream()
    {
        installMessagePresenter(m_previous);
        ErrorReporter::instance().setFatalHandler({});
    }

private:
    StreamPresenter m_presenter;
    MessagePresenter *m_previous;
};

int refuse(QTextStream &err, const QString &reason)
{
    err << "norvapbk: " << reason << '\n';
    err.flush();
    return 2;
}

} // namespace

int runPrint(const QStringList &args, QTextStream &, QTextStream &err)
{
    const QString usage = QStringLiteral("usage: norvapbk print (phonebook | list) (--pdf FILE | --text FILE) [--paper letter|a4]");
    std::unique_ptr<CardReport> kind;
    if (args.value(0) == QLatin1String("phonebook"))
        kind = std::make_unique<PhonebookReport>();
    else if (args.value(0) == QLatin1String("list"))
        kind = std::make_unique<PhoneListReport>();
    else
        return refuse(err, args.isEmpty() ? usage : QStringLiteral("unknown report \"%1\"; %2").arg(args.at(0), usage));
    QString format;
    QString output;
    QPageSize paper = systemPaper();
    for (qsizetype i = 1; i < args.size(); i += 2) {
        const QString &option = args.at(i);
        const bool known = option == QLatin1String("--pdf") || option == QLatin1String("--text") || option == QLatin1String("--paper");
        if (!known)
            return refuse(err, QStringLiteral("unknown option \"%1\"; %2").arg(option, usage));
        if (i + 1 >= args.size())
            return refuse(err, QStringLiteral("%1 needs a value; %2").arg(option, usage));
        if (option == QLatin1String("--paper")) {
            paper = paperNamed(args.at(i + 1));
            if (!paper.isValid())
                return refuse(err, QStringLiteral("unknown paper \"%1\"; %2").arg(args.at(i + 1), usage));
        } else if (!format.isEmpty()) {
            return refuse(err, QStringLiteral("%1: one output only; %2").arg(option, usage));
        } else {
            format = option;
            output = args.at(i + 1);
        }
    }
    if (format.isEmpty())
        return refuse(err, usage);
    const bool pdf = format == QLatin1String("--pdf");

    const QString dataFile = QFileInfo(DataFile::path()).fileName();
    if (!QFileInfo(DataFile::path()).isFile())
        return refuse(err, QStringLiteral("cannot open the data file: there is no %1 in the current folder").arg(dataFile));

    bool fatal = false;
    MessagesToStream messages(err, &fatal);
    ThreadFiles files;
    ReportGenerator generator(*kind, files, QDateTime::currentDateTime(), [](const MessageRequest &request) {
        presentMessage(request);
    });
    if (generator.openFiles() != Level::Benign || fatal)
        return refuse(err, QStringLiteral("cannot open the data file %1").arg(dataFile));

    if (generator.readFirst()) {
        generator.openReport();
        while (generator.printBatch(BatchSize)) {
        }
    }
    generator.closeFiles();
    if (fatal)
        return refuse(err, QStringLiteral("cannot read the data file %1").arg(dataFile));
    // The phone list ends every run with its closing band, so an empty file gives one page.
    if (kind->opensAtEnd())
        generator.openReport();
    generator.finish(false);
    generator.endPage();
    if (generator.failed())
        return refuse(err, QStringLiteral("the report could not be made"));
    PageList &pages = generator.pages();
    if (pages.isEmpty())
        return refuse(err, QStringLiteral("nothing to print: no card has a name"));
    if (!pages.fillInPageTotal())
        return refuse(err, pages.error());

    QList<int> order(pages.count());
    std::iota(order.begin(), order.end(), 0);
    QString error;
    const ReportDefinition &definition = generator.report()->definition();
    const bool written = pdf ? writePdf(pages, order, QSizeF(definition.pageWidth / 1000.0, definition.pageHeight / 1000.0),
                                        kind->title(), output, &error, paperLayout(paper))
                             : writePagesText(pages, order, output, &error);
    if (!written)
        return refuse(err, QStringLiteral("cannot write %1").arg(error));
    err << pages.count() << (pages.count() == 1 ? " page\n" : " pages\n");
    err.flush();
    return 0;
}

} // namespace norva
