/*
 * Sends every message through one installed presenter; with none installed it prints the title and
 * text to stderr and answers the default button. ErrorReporter is a singleton built on first use.
 * It looks up a message's definition, fills its placeholders and picks icon and buttons by level.
 * It then maps the answer back to a Level, and after a fatal message it calls a replaceable
 * handler that by default exits.
 */
#include "ErrorReporter.h"
#include "MessagePresenter.h"

#include <cstdio>
#include <cstdlib>

namespace norva {

namespace {
// Never deleted here: the caller keeps the presenter alive while it is installed, and installing
// nullptr goes back to stderr.
MessagePresenter *g_presenter = nullptr;
}

void installMessagePresenter(MessagePresenter *presenter)
{
    g_presenter = presenter;
}

MessagePresenter *messagePresenter()
{
    return g_presenter;
}

int presentMessage(const MessageRequest &request)
{
    if (!g_presenter) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.title), qUtf8Printable(request.text));
        return request.defaultButton;
    }
    return g_presenter->present(request);
}

int presentMessage(const MessageRequest &request, const QString &checkBox, bool &checked)
{
    // Without a presenter the check box is dropped and checked keeps its value.
    if (!g_presenter)
        return presentMessage(request);
    return g_presenter->presentWithCheckBox(request, checkBox, checked);
}

ErrorReporter::ErrorReporter() : m_fatalHandler([](const QString &) { std::exit(EXIT_FAILURE); }) {}

ErrorReporter &ErrorReporter::instance()
{
    static ErrorReporter reporter;
    return reporter;
}

void ErrorReporter::setFatalHandler(std::function<void(const QString &)> handler)
{
    m_fatalHandler = std::move(handler);
}

QString ErrorReporter::format(MessageId id, const MessageArgs &args)
{
    // Each placeholder is replaced wherever it appears; an empty argument simply removes it.
    QString text = QString::fromUtf8(messageDef(id).text);
    text.replace(QLatin1String("%File"), args.file);
    text.replace(QLatin1String("%ErrorText"), args.errorText);
    text.replace(QLatin1String("%Key"), args.key);
    text.replace(QLatin1String("%Message"), args.message);
    return text;
}

Level ErrorReporter::report(MessageId id, const MessageArgs &args)
{
    const MessageDef &def = messageDef(id);
    MessageRequest request;
    request.title = QString::fromUtf8(def.title);
    request.text = format(id, args);
    switch (def.level) {
    case Level::User: {
        request.icon = MessageIcon::Exclamation;
        request.buttons = QStringLiteral("&Yes|&No");
        // Button 1 is Yes, so a run without a presenter, whose default button is 1, answers
        // Benign.
        return presentMessage(request) == 1 ? Level::Benign : Level::Cancel;
    }
    case Level::Fatal:
        request.icon = MessageIcon::Stop;
        request.text += QStringLiteral("  Press OK to end this application");
        presentMessage(request);
        m_fatalHandler(request.text);
        return Level::Fatal;
    case Level::Program:
        request.icon = MessageIcon::Stop;
        presentMessage(request);
        return Level::Program;
    default:
        request.icon = MessageIcon::Information;
        presentMessage(request);
        return def.level;
    }
}

} // namespace norva
