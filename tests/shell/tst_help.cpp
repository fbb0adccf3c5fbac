// Help ids, the help window, F1, and the message boxes.
#include "shell/Help.h"
#include "shell/MessageBoxPresenter.h"

#include "ScriptedPresenter.h"
#include "TempWorkDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QtTest>

using namespace norva;

namespace {

// The help ids the windows carry, and the frame's hidden How to Use Help.
constexpr const char *DocumentedIds[] = {"~BrowseRolodex",  "~UpdateRolodex", "~RolodexName", "~RolodexAddress",
                                         "~RolodexContact", "~PhoneForm",     "~Converting",  "~Printing",
                                         "~Contents",       "~HowToUseHelp"};

// Three topics cover each lookup case: "Second" lists " Phone " with spaces that loading must
// trim, "shared" belongs to two topics, and Contents links to Second by anchor.
const char Fixture[] = R"(<html><body>
<section id="Contents" data-keywords="contents"><h1>All topics</h1><a href="#Second">next</a></section>
<section id="Second" data-keywords="second; Phone ;shared"><h1>The <b>second</b> topic</h1></section>
<section id="Third" data-keywords="shared"><h1>Third</h1></section>
</body></html>)";

} // namespace

// Each test runs against a fresh work directory holding the fixture as the help file, with a fresh
// scripted presenter whose count and last message show what Help reported.
class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_work = std::make_unique<test::TempWorkDir>();
        m_presenter = std::make_unique<test::ScriptedPresenter>();
        QFile file(m_work->file("NorvaCard.help"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Fixture);
        file.close();
        // Help keeps this path as the file it reads, so every later Help call in the test uses the
        // fixture.
        Help::setHelpFile(m_work->file("NorvaCard.help"));
    }

    void cleanup()
    {
        // Deleting the window between tests means each test starts with no help window, which
        // aMissingFileIsReportedWhenHelpIsAsked relies on; deleting a null pointer does nothing.
        delete Help::window();
        m_presenter.reset();
        m_work.reset();
    }

    void topicsAreReadFromSections()
    {
        HelpFile file;
        QVERIFY(file.load(Help::helpFile()));
        QCOMPARE(file.topics().size(), 3);
        // Markup inside the heading is dropped from the title, so "The <b>second</b> topic"
        // becomes plain text.
        QCOMPARE(file.topics().at(1).title, QString("The second topic"));
        QCOMPARE(file.topics().at(1).keywords, QStringList({"second", "Phone", "shared"}));
        // The file-wide list merges every topic's keywords once each and sorts them ignoring case,
        // which puts "Phone" between "contents" and "second".
        QCOMPARE(file.keywords(), QStringList({"contents", "Phone", "second", "shared"}));
    }

    void helpIdsOpenTheirTopic_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("topic");
        // clang-format off
        QTest::newRow("context string") << "~Second" << "Second";
        // A context lookup ignores case, so "~third" finds the topic whose id is "Third".
        QTest::newRow("context string, other case") << "~third" << "Third";
        // An unknown context falls back to Contents instead of failing.
        QTest::newRow("unknown context: contents") << "~Nowhere" << "Contents";
        QTest::newRow("keyword") << "phone" << "Second";
        // When a keyword belongs to several topics, the first in file order wins, so "shared"
        // opens Second rather than Third.
        QTest::newRow("keyword of two topics: the first") << "shared" << "Second";
        QTest::newRow("no such keyword: index only") << "zebra" << "Contents";
        // clang-format on
    }
    void helpIdsOpenTheirTopic()
    {
        QFETCH(QString, id);
        QFETCH(QString, topic);
        QVERIFY(Help::show(id));
        QVERIFY(Help::window() && Help::window()->isVisible());
        QCOMPARE(Help::window()->currentContext(), topic);
        // None of these lookups, including the fallbacks, shows a message.
        QCOMPARE(m_presenter->count(), 0);
    }

    // The help window opens inside the screen's work area, and Esc closes it.
    void helpWindowOpensOnTheScreenAndEscClosesIt()
    {
        QVERIFY(Help::show("~Second"));
        QPointer<HelpWindow> window = Help::window();
        const QRect area = window->screen()->availableGeometry();
        QVERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
        // The client rect is stretched 30 pixels upward, so the check also needs room above it for
        // a title bar, even if the frame is not yet decorated.
        QVERIFY(area.contains(window->geometry().adjusted(0, -30, 0, 0))); // room for a title bar
        QTest::keyClick(window->findChild<QTextBrowser *>("TOPIC"), Qt::Key_Escape);
        // QTRY_VERIFY polls until the condition holds, and the QPointer turns null if closing
        // deletes the window, so either a hidden or a destroyed window passes.
        QTRY_VERIFY(window.isNull() || !window->isVisible());
    }

    void linksLeadToOtherTopics()
    {
        Help::show("~Contents");
        auto *text = Help::window()->findChild<QTextBrowser *>("TOPIC");
        // Emitting the signal directly follows the link without needing a laid-out click position.
        emit text->anchorClicked(QUrl("#Second"));
        QCOMPARE(Help::window()->currentContext(), QString("Second"));
    }

    void aMissingFileIsReportedWhenHelpIsAsked()
    {
        // The directory does not exist, so loading the help file fails.
        Help::setHelpFile(m_work->file("gone/NorvaCard.help"));
        QVERIFY(!Help::show("~Second"));
        QVERIFY(!Help::showContents());
        QVERIFY(!Help::window());
        // Both calls fail and each one reports, which gives two messages.
        QCOMPARE(m_presenter->count(), 2);
        QVERIFY(m_presenter->last().text.contains("NorvaCard.help"));
        QCOMPARE(m_presenter->last().icon, MessageIcon::Exclamation);
    }

    void f1OpensTheHelpIdOfTheFocusedControl()
    {
        // F1 handling must be installed before the key clicks below, or they would reach the line
        // edits as plain keys.
        Help::installF1Key();
        QWidget window;
        window.setProperty("helpId", "~Third");
        auto *own = new QLineEdit(&window);
        own->setProperty("helpId", "~Second");
        auto *plain = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(own);
        layout->addWidget(plain);
        window.show();
        // The window is made active so that focus and key events reach the line edits.
        QApplication::setActiveWindow(&window);

        own->setFocus();
        QTest::keyClick(own, Qt::Key_F1);
        QVERIFY(Help::window());
        QCOMPARE(Help::window()->currentContext(), QString("Second"));
        // The line edit stays empty, showing that F1 was taken for help and not passed on as
        // input.
        QCOMPARE(own->text(), QString());

        plain->setFocus();
        QTest::keyClick(plain, Qt::Key_F1);
        // A control without its own helpId falls back to the helpId of its window.
        QCOMPARE(Help::window()->currentContext(), QString("Third")); // the window's id
    }

    void theShippedFileAnswersEveryIdTheWindowsUse_data()
    {
        QTest::addColumn<QString>("id");
        // Each documented id becomes one row, named after the id.
        for (const char *id : DocumentedIds)
            QTest::newRow(id) << id;
    }
    void theShippedFileAnswersEveryIdTheWindowsUse()
    {
        QFETCH(QString, id);
        HelpFile file;
        QVERIFY(file.load(QStringLiteral(NORVA_SHIPPED_HELP)));
        // A leading "~" marks a context, looked up without the tilde; any other id is a keyword
        // that must name exactly one topic.
        if (id.startsWith('~'))
            QVERIFY(file.byContext(id.mid(1)));
        else
            QCOMPARE(file.byKeyword(id).size(), 1);
        // Every link leads somewhere.
        static const QRegularExpression link("href=\"#([^\"]+)\"");
        // Every in-page link href="#x" must name an existing context, and a failure reports
        // "context -> target".
        for (const HelpTopic &topic : file.topics())
            for (auto it = link.globalMatch(topic.html); it.hasNext();) {
                const QString target = it.next().captured(1);
                QVERIFY2(file.byContext(target), qPrintable(topic.context + " -> " + target));
            }
    }

    void theWindowDefinitionsCarryTheDocumentedIds()
    {
        // Every helpId a window definition carries, by widget name.
        QMap<QString, QString> found;
        // The stack of widget names follows the nesting in each .ui file, so a helpId property is
        // credited to its innermost enclosing widget, keyed as "file base name/widget name".
        for (const QFileInfo &ui : QDir(QStringLiteral(NORVA_FORMS_DIR)).entryInfoList({"*.ui"})) {
            QFile file(ui.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            QStringList widgets;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"widget")
                    widgets << xml.attributes().value("name").toString();
                else if (xml.isEndElement() && xml.name() == u"widget")
                    widgets.removeLast();
                else if (xml.isStartElement() && xml.name() == u"property"
                         && xml.attributes().value("name") == u"helpId") {
                    // This moves from the property element to its value element, whose text is the
                    // id.
                    xml.readNextStartElement();
                    found.insert(ui.baseName() + '/' + widgets.last(), xml.readElementText());
                }
            }
            QVERIFY2(!xml.hasError(), qPrintable(ui.fileName()));
        }
        const QMap<QString, QString> expected{
            {"BrowsePhonebook/BrowsePhonebook", "~BrowseRolodex"},
            {"UpdatePhonebook/UpdatePhonebook", "~UpdateRolodex"},
            {"UpdatePhonebook/CARD_NAME", "~RolodexName"},
            {"UpdatePhonebook/CARD_ADDRESS", "~RolodexAddress"},
            {"UpdatePhonebook/CARD_CONTACT", "~RolodexContact"},
            {"UpdateCardPhone/UpdateCardPhone", "~PhoneForm"},
            {"Convertv1Data/Convertv1Data", "~Converting"},
            {"ReportProgress/ReportProgress", "~Printing"},
            {"Main/APPFRAME", "~Contents"},
        };
        // Comparing whole maps fails on a missing id, an extra id or a widget that carries a
        // different one.
        QCOMPARE(found, expected);
    }

    void messageTextsAndButtons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("plain") << "No records" << "No records";
        // A "|" becomes a line break, and two in a row give an empty line.
        QTest::newRow("new line") << "First|Second" << "First\nSecond";
        QTest::newRow("empty line") << "First||Second" << "First\n\nSecond";
        // clang-format on
    }
    void messageTextsAndButtons()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(MessageBoxPresenter::displayText(text), shown);
    }

    void everyMessageBoxHasATitleOfOurs_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("its own") << "Confirm Delete" << "Confirm Delete";
        QTest::newRow("none, as the conversion's refusals") << "" << "NorvaCard";
        // A title that is empty or only spaces is replaced by "NorvaCard".
        QTest::newRow("only spaces") << "  " << "NorvaCard";
        // clang-format on
    }
    void everyMessageBoxHasATitleOfOurs()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QString seen;
        // present() blocks in the box's modal loop, so this zero-delay timer runs inside that
        // loop, reads the title and clicks a button to end it; a failed QVERIFY there returns only
        // from the lambda.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = box->windowTitle();
            box->buttons().first()->click();
        });
        MessageBoxPresenter presenter;
        presenter.present({title, "Close all other NorvaCard windows before converting.", MessageIcon::None});
        QCOMPARE(seen, shown);
    }

    void theMessageBoxAnswersTheButtonChosen_data()
    {
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("press"); // 0: Enter, which takes the default
        QTest::addColumn<int>("answer");
        // Buttons, default and answer are 1-based positions in the "|" list: in "default by
        // Enter", Enter takes default 2, "&No", and present returns 2.
        QTest::newRow("second of two") << "&Yes|&No" << 1 << 2 << 2;
        QTest::newRow("default by Enter") << "&Yes|&No" << 2 << 0 << 2;
        QTest::newRow("first of three") << "&Retry|&Cancel|&Ignore" << 3 << 1 << 1;
    }
    void theMessageBoxAnswersTheButtonChosen()
    {
        QFETCH(QString, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, press);
        QFETCH(int, answer);
        QStringList seen;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QList<QPushButton *> order = box->findChildren<QPushButton *>();
            // Sorting by x gives the on-screen order from left to right, whatever order the
            // children were created in.
            std::sort(order.begin(), order.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
            for (QPushButton *b : order)
                seen << b->text();
            if (press == 0)
                QTest::keyClick(box, Qt::Key_Return);
            else
                order.at(press - 1)->click();
        });
        MessageBoxPresenter presenter;
        // The return value is the 1-based position of the clicked button.
        QCOMPARE(presenter.present({"Title", "Text", MessageIcon::Question, buttons, defaultButton}), answer);
        // Button texts must match the given list exactly, including their "&" mnemonic markers.
        QCOMPARE(seen, buttons.split('|'));
    }

private:
    std::unique_ptr<test::TempWorkDir> m_work;
    std::unique_ptr<test::ScriptedPresenter> m_presenter;
};

// QTEST_MAIN builds a QApplication, which the widget tests need.
QTEST_MAIN(HelpTest)
#include "tst_help.moc"
