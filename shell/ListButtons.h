#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QKeyEvent;
#include <QMenu>
class QPoint;
class QPushButton;
class QTableView;

namespace norva {

// A list with its update buttons beside it: the list's keys and mouse work the buttons.
// Insert and Delete press theirs; Ctrl+Enter presses Change (Enter alone too where Change is
// the window's default button); a double click presses Change; the menu key and a right click
// (which first highlights the row under the mouse) open a context menu whose items mirror the
// buttons: caption, enabled state, press. The list acts on key presses only.
class ListButtons : public QObject {
    Q_OBJECT
public:
    struct Buttons {
        QPushButton *insert = nullptr;
        QPushButton *change = nullptr;
        QPushButton *remove = nullptr;
        QList<QPushButton *> menu; // the context menu's items, in order
    };
    enum class Enter { PressesChange, LeftToWindow };

    ListButtons(QTableView *list, Buttons buttons, const QString &menuName, Enter enter);

    // Keys the buttons do not take (moving, the locator): handled when it answers true.
    void setOtherKeys(std::function<bool(QKeyEvent *)> handler) { m_otherKeys = std::move(handler); }

    // The context menu, while it is open.
    QMenu *contextMenu() const { return m_menu; }
    // An item the context menu shows after the buttons' items and a separator (a command of
    // another part of the program); the caller owns it and keeps its enabled state.
    void addMenuAction(QAction *action) { m_extraItems.append(action); }

    // Presses the button when it can be pressed.
    static void press(QPushButton *button);

signals:
    // A mouse button went down in the list (a locator starts again).
    void mousePressed();
    // The context menu is about to open: the time to set the added items' enabled state.
    void menuAboutToShow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool key(QKeyEvent *event);
    void showContextMenu(const QPoint &globalPos);

    QTableView *m_list;
    Buttons m_buttons;
    QString m_menuName;
    Enter m_enter;
    std::function<bool(QKeyEvent *)> m_otherKeys;
    QPointer<QMenu> m_menu;
    QList<QPointer<QAction>> m_extraItems;
};

} // namespace norva
