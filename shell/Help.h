#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace norva {

// One topic of the help file: an HTML <section> with its context string as id, its keywords in
// data-keywords (separated by ";") and its title in its first <h1>.
struct HelpTopic {
    QString context;
    QString title;
    QStringList keywords;
    QString html;
};

// The help file: one HTML document of topics, installed beside the program.
class HelpFile {
public:
    // False when the file is missing, unreadable or holds no topic.
    bool load(const QString &path);

    const QList<HelpTopic> &topics() const { return m_topics; }
    // Context strings and keywords compare without regard to case.
    const HelpTopic *byContext(const QString &context) const;
    QList<const HelpTopic *> byKeyword(const QString &keyword) const;
    // Every keyword of the index, sorted.
    QStringList keywords() const;

private:
    QList<HelpTopic> m_topics;
};

// The help window: contents and index beside the topic.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(HelpFile file);

    const HelpFile &file() const { return m_file; }
    void showTopic(const HelpTopic &topic);
    // The index, filtered by text; one match opens its topic.
    void showIndex(const QString &text);
    void showContents();
    QString currentContext() const { return m_current; }
    // Puts the window, frame and all, inside the work area of the screen the program is on.
    void placeInsideWorkArea();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void filterIndex(const QString &text);

    HelpFile m_file;
    QString m_current;
    QTabWidget *m_tabs;
    QListWidget *m_contents;
    QLineEdit *m_search;
    QListWidget *m_index;
    QTextBrowser *m_text;
};

// The program's help: its file, and the help ids that windows and controls carry.
class Help {
public:
    static constexpr const char *FileName = "NorvaCard.help";

    static void setHelpFile(const QString &path);
    static QString helpFile();

    // "~X" opens the topic whose context string is X; any other id is looked up as a keyword in
    // the index. A missing help file is reported, and false returned.
    static bool show(const QString &helpId);
    static bool showContents();
    static bool showSearch(const QString &text = QString());

    static HelpWindow *window();
    static void closeWindow();

    // The help id of a control: its own "helpId" property, else that of the nearest parent
    // that has one (the window's).
    static QString helpIdFor(const QWidget *widget);
    // F1 anywhere in the program opens the help id of the control with the focus.
    static void installF1Key();

private:
    static HelpWindow *openWindow();
};

} // namespace norva
