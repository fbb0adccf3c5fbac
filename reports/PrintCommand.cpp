/*
 * Runs the print command: reads the report kind and options, checks the data file, then drives a
 * ReportGenerator over the cards in batches. For PDF, a sink hands each finished page to a
 * PdfWriter made once the report opens, writing into a QSaveFile that is committed only at the
 * end. For text, pages collect in the generator's page list and are written after the page total
 * is filled in. Every error returns through a CommandContext refusal, and success reports the page
 * count on err.
 */
#include "PrintCommand.h"

#include "PhoneListReport.h"
#include "PhonebookReport.h"
#include "PageRenderer.h"
#include "PageText.h"
#include "PdfWriter.h"
#include "Paper.h"
#include "ReportGenerator.h"

#include "data/CommandContext.h"
#include "data/MessagePresenter.h"
#include "data/DataFile.h"
#include "data/FileTarget.h"
#include "data/ThreadFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <numeric>

namespace norva {

namespace {

// Cards per printBatch call; the loop repeats until printBatch returns false.
constexpr int BatchSize = 25;

} // namespace

int runPrint(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    const QString arguments = QStringLiteral("(phonebook | list) (--pdf FILE | --text FILE) [--paper letter|a4]");
    const QString usage = QStringLiteral("usage: norvapbk print ") + arguments;
    std::unique_ptr<CardReport> kind;
    // With no arguments the usage text is shown. Any other first word that is not a report name is
    // refused.
    if (args.value(0) == QLatin1String("phonebook"))
        kind = std::make_unique<PhonebookReport>();
    else if (args.value(0) == QLatin1String("list"))
        kind = std::make_unique<PhoneListReport>();
    else
        return args.isEmpty() ? command.usage(QStringLiteral("print"), arguments)
                              : command.refuse(QStringLiteral("unknown report \"%1\"; %2").arg(args.at(0), usage));
    QString format;
    QString output;
    // The system paper is used unless --paper replaces it.
    QPageSize paper = systemPaper();
    // Options are read in pairs from index 1. For "list --text out.txt --paper a4", --text is at 1
    // and --paper is at 3. A second --pdf or --text is refused, while a repeated --paper is
    // allowed and the last one wins.
    for (qsizetype i = 1; i < args.size(); i += 2) {
        const QString &option = args.at(i);
        const bool known =
            option == QLatin1String("--pdf") || option == QLatin1String("--text") || option == QLatin1String("--paper");
        if (!known)
            return command.refuse(QStringLiteral("unknown option \"%1\"; %2").arg(option, usage));
        if (i + 1 >= args.size())
            return command.refuse(QStringLiteral("%1 needs a value; %2").arg(option, usage));
        if (option == QLatin1String("--paper")) {
            paper = paperNamed(args.at(i + 1));
            if (!paper.isValid())
                return command.refuse(QStringLiteral("unknown paper \"%1\"; %2").arg(args.at(i + 1), usage));
        } else if (!format.isEmpty()) {
            return command.refuse(QStringLiteral("%1: one output only; %2").arg(option, usage));
        } else {
            format = option;
            output = args.at(i + 1);
        }
    }
    if (format.isEmpty())
        return command.usage(QStringLiteral("print"), arguments);
    const bool pdf = format == QLatin1String("--pdf");

    const QString dataFile = QFileInfo(DataFile::path()).fileName();
    // The first check refuses a path that exists but is not a regular file. The second refuses a
    // missing file.
    if (!isRegularOrAbsent(DataFile::path()))
        return command.refuse(
            QStringLiteral("cannot open the data file: %1 in the current folder is not a regular file").arg(dataFile));
    if (!QFileInfo(DataFile::path()).isFile())
        return command.refuse(
            QStringLiteral("cannot open the data file: there is no %1 in the current folder").arg(dataFile));

    ThreadFiles files;
    // A PDF is written as the pages come, with no page kept on disk; text goes through the
    // page list.
    std::unique_ptr<QSaveFile> pdfFile;
    std::unique_ptr<PdfWriter> writer;
    PageList::Sink sink;
    if (pdf) {
        // QSaveFile replaces the output file only when committed, so a run that fails leaves any
        // existing file untouched.
        if (!isRegularOrAbsent(output))
            return command.refuse(QStringLiteral("cannot write %1: not a regular file").arg(output));
        pdfFile = std::make_unique<QSaveFile>(output);
        if (!pdfFile->open(QIODevice::WriteOnly))
            return command.refuse(QStringLiteral("cannot write %1: %2").arg(output, pdfFile->errorString()));
        // The writer is captured by reference because openReport creates it later. A page that
        // arrives before then fails with an error.
        sink = [&writer](const Page &page, QString *error) {
            if (writer && writer->addPage(page))
                return true;
            *error = writer ? writer->error() : QStringLiteral("the output was not started");
            return false;
        };
    }
    ReportGenerator generator(
        *kind, files, QDateTime::currentDateTime(), [](const MessageRequest &request) { presentMessage(request); },
        sink);
    // Refuses when the open level is not Benign or when a fatal message was raised during the
    // open.
    if (generator.openFiles() != Level::Benign || command.hadFatal())
        return command.refuse(QStringLiteral("cannot open the data file %1").arg(dataFile));

    // Can run twice for a report that opens at end. The PdfWriter is made only once, on the first
    // call where the report opens. Its page size comes from the definition, and its paper from
    // --paper.
    auto openReport = [&] {
        if (!generator.openReport() || !pdf || writer)
            return;
        const ReportDefinition &definition = generator.report()->definition();
        const QSizeF inches(definition.pageWidth / 1000.0, definition.pageHeight / 1000.0);
        writer = std::make_unique<PdfWriter>(*pdfFile, pdfPaper(inches, paperLayout(paper)), inches, kind->title());
    };
    // When there is no first card, the batches are skipped; opensAtEnd still opens such a report
    // below.
    if (generator.readFirst()) {
        openReport();
        while (generator.printBatch(BatchSize)) {}
    }
    generator.closeFiles();
    if (command.hadFatal())
        return command.refuse(QStringLiteral("cannot read the data file %1").arg(dataFile));
    // The phone list ends every run with its closing band, so an empty file gives one page.
    if (kind->opensAtEnd())
        openReport();
    // Not cancelled, so the report's closing work runs before the last page is ended.
    generator.finish(false);
    generator.endPage();
    PageList &pages = generator.pages();
    if (generator.failed()) {
        // Prefers the writer's own error, and falls back to a general message.
        const QString why = writer && !writer->error().isEmpty() ? writer->error() : QString();
        return why.isEmpty() ? command.refuse(QStringLiteral("the report could not be made"))
                             : command.refuse(QStringLiteral("cannot write %1: %2").arg(output, why));
    }
    if (pages.isEmpty())
        return command.refuse(QStringLiteral("nothing to print: no card has a name"));

    if (pdf) {
        // The file is committed only after the writer finishes with the final page count.
        if (!writer->finish(pages.count()) || !pdfFile->commit())
            return command.refuse(
                QStringLiteral("cannot write %1: %2")
                    .arg(output, writer->error().isEmpty() ? pdfFile->errorString() : writer->error()));
    } else {
        // The page total is filled in before writing, and the order 0, 1, …, count - 1 comes from
        // std::iota.
        if (!pages.fillInPageTotal())
            return command.refuse(pages.error());
        QList<int> order(pages.count());
        std::iota(order.begin(), order.end(), 0);
        QString error;
        if (!writePagesText(pages, order, output, &error))
            return command.refuse(QStringLiteral("cannot write %1").arg(error));
    }
    // The page count goes to err, as "1 page" or "N pages".
    err << pages.count() << (pages.count() == 1 ? " page\n" : " pages\n");
    return ExitSucceeded;
}

} // namespace norva
