/*
 * Turns a MessageRequest into a modal QMessageBox and answers the 1-based number of the chosen
 * button. Both present and presentWithCheckBox go through show, which builds the title, text,
 * buttons and Esc button from the request's "|"-separated strings with the static helpers.
 */
#include "MessageBoxPresenter.h"
#include "WindowPattern.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace norva {

QString MessageBoxPresenter::displayText(const QString &text)
{
    QString result = text;
    return result.replace(QLatin1Char('|'), QLatin1Char('\n'));
}

QStringList MessageBoxPresenter::buttonTexts(const QString &buttons)
{
    // Empty pieces are dropped, so "&Yes||&No" gives two buttons; an empty string gives the single
    // "&OK".
    QStringList texts = buttons.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (texts.isEmpty())
        texts.append(QStringLiteral("&OK"));
    return texts;
}

QString MessageBoxPresenter::displayTitle(const QString &title)
{
    return title.trimmed().isEmpty() ? QString::fromLatin1(ProgramName) : title;
}

int MessageBoxPresenter::escapeButton(const QString &buttons)
{
    const QStringList texts = buttonTexts(buttons);
    // A lone button answers Esc, whatever its text.
    if (texts.size() == 1)
        return 1;
    auto find = [&](QLatin1String word) {
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (QString(texts.at(i)).remove(QLatin1Char('&')).trimmed().compare(word, Qt::CaseInsensitive) == 0)
                return int(i) + 1;
        return 0;
    };
    const int cancel = find(QLatin1String("Cancel"));
    // Cancel wins over No: "&Yes|&No|&Cancel" gives 3, "&Yes|&No" gives 2, "&Yes|&Retry" gives 0.
    return cancel ? cancel : find(QLatin1String("No"));
}

int MessageBoxPresenter::present(const MessageRequest &request)
{
    bool unused = false;
    // Without a check box nothing is written back, so the flag is a throwaway.
    return show(request, {}, unused);
}

int MessageBoxPresenter::presentWithCheckBox(const MessageRequest &request, const QString &checkBox, bool &checked)
{
    return show(request, checkBox, checked);
}

int MessageBoxPresenter::show(const MessageRequest &request, const QString &checkBox, bool &checked)
{
    QMessageBox box(QApplication::activeWindow());
    WindowPattern::frameAsDialog(box);
    box.setWindowTitle(displayTitle(request.title));
    box.setText(displayText(request.text));
    switch (request.icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MessageIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    }
    // One role for all keeps the buttons in the order given, left to right.
    QList<QPushButton *> buttons;
    for (const QString &text : buttonTexts(request.buttons))
        buttons.append(box.addButton(text, QMessageBox::ActionRole));
    // A default out of range, such as 0, leaves QMessageBox to pick its own.
    if (request.defaultButton >= 1 && request.defaultButton <= buttons.size())
        box.setDefaultButton(buttons[request.defaultButton - 1]);
    if (const int escape = escapeButton(request.buttons))
        box.setEscapeButton(buttons[escape - 1]);
    if (!checkBox.isEmpty()) {
        box.setCheckBox(new QCheckBox(checkBox)); // the box owns it
        box.checkBox()->setChecked(checked);
    }
    box.exec();
    if (box.checkBox())
        checked = box.checkBox()->isChecked();
    // A close by no button of the list gives -1 here.
    const qsizetype chosen = buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    // Closed by its title bar: the last button, the one that declines.
    return chosen >= 0 ? int(chosen) + 1 : int(buttons.size());
}

} // namespace norva
