/*
 * Reads help topics out of one HTML file and shows them in a single shared help window. HelpFile
 * cuts the text into sections by regular expression, each becoming a HelpTopic with its context,
 * title, keywords and HTML. HelpWindow lists the titles under Contents, lists the keywords under
 * an Index it filters by prefix as the user types, and shows the chosen topic beside them. Help
 * keeps the file path and a guarded pointer to the window, and reads the file afresh on every
 * request, reporting it when the read fails. An application-wide filter turns F1 into a request
 * for the focused control's help id.
 */
#include "Help.h"

#include "data/MessagePresenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace norva {

namespace {

// Set by setHelpFile and read by openWindow each time help is asked for.
QString g_helpFile;
// A QPointer turns null once the window deletes itself on close, so openWindow then builds a new
// one.
QPointer<HelpWindow> g_window;

// Strips every tag, turns only &amp; back into &, then collapses whitespace: "<b>Add &amp;\n
// Change</b>" gives "Add & Change". Other entities stay as written.
QString plainText(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return html.replace(QStringLiteral("&amp;"), QStringLiteral("&")).simplified();
}

void reportMissing(const QString &path)
{
    MessageRequest request;
    request.title = QStringLiteral("NORVA Phone Book Help");
    request.text = QStringLiteral("The help file %1 could not be opened.||Help is not available until the file is "
                                  "put back beside the program.")
                       .arg(QDir::toNativeSeparators(path));
    request.icon = MessageIcon::Exclamation;
    presentMessage(request);
}

class F1Filter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // F1 pressed inside the help window itself passes on untouched, so it does not reopen the
        // help.
        if (!widget || qobject_cast<HelpWindow *>(widget->window()))
            return false;
        // Prefers the focus widget to the watched object, and helpIdFor walks up its parents.
        // Returning true swallows F1, so it is handled once.
        const QString id = Help::helpIdFor(QApplication::focusWidget() ? QApplication::focusWidget() : widget);
        if (id.isEmpty())
            Help::showContents();
        else
            Help::show(id);
        return true;
    }
};

} // namespace

bool HelpFile::load(const QString &path)
{
    // Cleared first, so a failed load leaves no topics from an earlier one.
    m_topics.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // The keywords attribute is found only when it comes straight after id. Each topic ends at the
    // first </section> after its start.
    static const QRegularExpression section(
        QStringLiteral("<section\\s+id=\"([^\"]+)\"(?:\\s+data-keywords=\"([^\"]*)\")?\\s*>(.*?)</section>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression heading(QStringLiteral("<h1[^>]*>(.*?)</h1>"),
                                            QRegularExpression::DotMatchesEverythingOption
                                                | QRegularExpression::CaseInsensitiveOption);
    for (auto it = section.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        HelpTopic topic;
        topic.context = match.captured(1);
        topic.html = match.captured(3);
        const auto title = heading.match(topic.html);
        // With no <h1>, the title falls back to the context string.
        topic.title = title.hasMatch() ? plainText(title.captured(1)) : topic.context;
        // data-keywords="call; ;dial" yields "call" and "dial": empty and blank pieces are
        // dropped.
        for (const QString &keyword : match.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!keyword.trimmed().isEmpty())
                topic.keywords.append(keyword.trimmed());
        m_topics.append(topic);
    }
    // Also false when the file opened but no section matched.
    return !m_topics.isEmpty();
}

const HelpTopic *HelpFile::byContext(const QString &context) const
{
    // The first topic in file order wins when several contexts differ only in case.
    for (const HelpTopic &topic : m_topics)
        if (topic.context.compare(context, Qt::CaseInsensitive) == 0)
            return &topic;
    return nullptr;
}

QList<const HelpTopic *> HelpFile::byKeyword(const QString &keyword) const
{
    QList<const HelpTopic *> found;
    for (const HelpTopic &topic : m_topics)
        for (const QString &k : topic.keywords)
            if (k.compare(keyword, Qt::CaseInsensitive) == 0) {
                found.append(&topic);
                // Stops at the first match, so a topic that holds the keyword twice is listed
                // once.
                break;
            }
    return found;
}

QStringList HelpFile::keywords() const
{
    QStringList all;
    for (const HelpTopic &topic : m_topics)
        all.append(topic.keywords);
    // removeDuplicates compares with case, so "Call" and "call" both stay, side by side after the
    // sort.
    all.removeDuplicates();
    std::sort(all.begin(), all.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return all;
}

HelpWindow::HelpWindow(HelpFile file)
    : m_file(std::move(file)), m_tabs(new QTabWidget), m_contents(new QListWidget), m_search(new QLineEdit),
      m_index(new QListWidget), m_text(new QTextBrowser)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("NORVA Phone Book Help"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_contents->setObjectName(QStringLiteral("CONTENTS"));
    for (const HelpTopic &topic : m_file.topics()) {
        auto *item = new QListWidgetItem(topic.title, m_contents);
        // The context travels in UserRole, because titles need not be unique and the lookup needs
        // the context.
        item->setData(Qt::UserRole, topic.context);
    }
    connect(m_contents, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (const HelpTopic *topic = m_file.byContext(item->data(Qt::UserRole).toString()))
            showTopic(*topic);
    });
    // Forwards a single click to itemActivated, so clicking acts like activating.
    connect(m_contents, &QListWidget::itemClicked, m_contents, &QListWidget::itemActivated);

    m_search->setObjectName(QStringLiteral("SEARCH"));
    m_search->setPlaceholderText(tr("Type a word to look for"));
    m_index->setObjectName(QStringLiteral("INDEX"));
    // Every keyword is added once; filterIndex later hides rows rather than removing them.
    m_index->addItems(m_file.keywords());
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::filterIndex);
    connect(m_index, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // A keyword shared by several topics opens the first of them in file order.
        const auto topics = m_file.byKeyword(item->text());
        if (!topics.isEmpty())
            showTopic(*topics.first());
    });
    connect(m_index, &QListWidget::itemClicked, m_index, &QListWidget::itemActivated);
    auto *indexPage = new QWidget;
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(m_search);
    indexLayout->addWidget(m_index);

    m_tabs->addTab(m_contents, tr("&Contents"));
    m_tabs->addTab(indexPage, tr("&Index"));

    m_text->setObjectName(QStringLiteral("TOPIC"));
    // The browser does not navigate by itself. A link names a context, as "#calls" (its fragment)
    // or plain "calls" (the whole URL).
    m_text->setOpenLinks(false);
    connect(m_text, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const QString context = url.fragment().isEmpty() ? url.toString() : url.fragment();
        if (const HelpTopic *topic = m_file.byContext(context))
            showTopic(*topic);
    });

    auto *splitter = new QSplitter;
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_text);
    splitter->setStretchFactor(1, 1);
    // Starting widths; the stretch factor gives any extra width to the topic pane.
    splitter->setSizes({260, 540});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    resize(800, 520);
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes, and closing deletes the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::placeInsideWorkArea()
{
    const QWidget *active = QApplication::activeWindow();
    // The screen of the active window stands for the screen the program is on; the window's own
    // screen is used when it is itself active or nothing is.
    QScreen *screen = active && active != this ? active->screen() : this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The window manager's frame is known once the window shows; before, allow a usual one.
    QSize frame = frameGeometry().size() - size();
    // Frame at least 16 by 40. Example: a 1920x1040 work area and an 800x520 window give an outer
    // size of 816x560, placed at x 552 and y 240.
    if (frame.isEmpty() || !isVisible())
        frame = frame.expandedTo(QSize(2 * 8, 40));
    // Shrinks the window first, so the window plus its frame fits inside the work area.
    resize(size().boundedTo(area.size() - frame));
    const QSize outer = size() + frame;
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void HelpWindow::showTopic(const HelpTopic &topic)
{
    // Remembered so showIndex can tell whether a topic is already on view.
    m_current = topic.context;
    m_text->setHtml(topic.html);
    // Keeps the Contents selection in step with topics reached through links or the index.
    for (int row = 0; row < m_contents->count(); ++row)
        if (m_contents->item(row)->data(Qt::UserRole).toString() == topic.context)
            m_contents->setCurrentRow(row);
}

void HelpWindow::showIndex(const QString &text)
{
    // Page 1 is the Index page, the second tab added.
    m_tabs->setCurrentIndex(1);
    m_search->setText(text);
    // setText emits textChanged, which filters the index, only when the text differs. This call
    // covers the case where the text is unchanged.
    filterIndex(text);
    const auto topics = m_file.byKeyword(text);
    if (!topics.isEmpty())
        showTopic(*topics.first());
    else if (m_current.isEmpty() && !m_file.topics().isEmpty())
        showTopic(m_file.topics().first());
    m_search->setFocus();
}

void HelpWindow::showContents()
{
    m_tabs->setCurrentIndex(0);
    if (!m_file.topics().isEmpty())
        showTopic(m_file.topics().first());
}

void HelpWindow::filterIndex(const QString &text)
{
    int first = -1;
    for (int row = 0; row < m_index->count(); ++row) {
        QListWidgetItem *item = m_index->item(row);
        // Prefix match on the trimmed text, ignoring case: "ca" keeps "call" and "Card". An empty
        // text shows every row.
        const bool shown = item->text().startsWith(text.trimmed(), Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && first < 0)
            first = row;
    }
    // The first visible row becomes current, so Enter in the list can act on it.
    if (first >= 0)
        m_index->setCurrentRow(first);
}

void Help::setHelpFile(const QString &path)
{
    g_helpFile = path;
}

QString Help::helpFile()
{
    return g_helpFile;
}

HelpWindow *Help::window()
{
    return g_window.data();
}

void Help::closeWindow()
{
    // Closing deletes the window, which clears g_window.
    if (g_window)
        g_window->close();
}

HelpWindow *Help::openWindow()
{
    // Read afresh each time help is asked for: the file may have been put back meanwhile.
    HelpFile file;
    // On a failed read, any open window is closed too, since its topics came from an earlier read.
    if (!file.load(g_helpFile)) {
        closeWindow();
        reportMissing(g_helpFile);
        return nullptr;
    }
    // An existing window keeps the topics it was built with, and the fresh read is discarded.
    // Placement happens only when the window is created.
    if (!g_window) {
        g_window = new HelpWindow(std::move(file));
        g_window->placeInsideWorkArea();
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

bool Help::show(const QString &helpId)
{
    HelpWindow *window = openWindow();
    if (!window)
        return false;
    if (helpId.startsWith(QLatin1Char('~'))) {
        if (const HelpTopic *topic = window->file().byContext(helpId.mid(1))) {
            window->showTopic(*topic);
            return true;
        }
        // An unknown "~" context still opens help, at the contents, and still counts as success.
        window->showContents();
        return true;
    }
    // Any other id is looked up as an index keyword.
    window->showIndex(helpId);
    return true;
}

bool Help::showContents()
{
    HelpWindow *window = openWindow();
    if (window)
        window->showContents();
    // True exactly when the window could be opened.
    return window;
}

bool Help::showSearch(const QString &text)
{
    HelpWindow *window = openWindow();
    if (window)
        window->showIndex(text);
    return window;
}

QString Help::helpIdFor(const QWidget *widget)
{
    // Walks up the parent chain, so a control without an id inherits the nearest parent's id, in
    // the end the window's.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QString id = w->property("helpId").toString();
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

void Help::installF1Key()
{
    static F1Filter *filter = nullptr;
    // The static guard installs one filter however often this is called. It is parented to qApp,
    // which deletes it.
    if (!filter) {
        filter = new F1Filter(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace norva
