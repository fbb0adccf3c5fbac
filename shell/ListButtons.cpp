/*
 * Filters the events of a table view and of its viewport, turning list keys and mouse clicks into
 * presses of the update buttons given at construction. Keys reach the filter through the view and
 * the mouse through the viewport. Each right click or menu key builds a new context menu from the
 * buttons' current captions and states, followed by any added actions. It emits menuAboutToShow
 * just before the added actions go in.
 */
#include "ListButtons.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

namespace norva {

ListButtons::ListButtons(QTableView *list, Buttons buttons, const QString &menuName, Enter enter)
    : QObject(list), m_list(list), m_buttons(std::move(buttons)), m_menuName(menuName), m_enter(enter)
{
    // Qt's own context-menu event is turned off; the right button is handled in the filter
    // instead.
    list->setContextMenuPolicy(Qt::NoContextMenu);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double click on empty space presses nothing.
        if (index.isValid())
            press(m_buttons.change);
    });
}

void ListButtons::press(QPushButton *button)
{
    // Keys and menu items can do only what clicking the button itself could.
    if (button && button->isEnabled() && button->isVisible())
        button->click();
}

bool ListButtons::key(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Insert: press(m_buttons.insert); return true;
    case Qt::Key_Delete: press(m_buttons.remove); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!ctrl && m_enter == Enter::LeftToWindow)
            return false; // the window's default button
        press(m_buttons.change);
        return true;
    case Qt::Key_Menu: {
        const QRect cell = m_list->visualRect(m_list->currentIndex());
        // The menu opens at the centre of the current cell, or at the viewport's corner when there
        // is no current cell.
        showContextMenu(m_list->viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(0, 0)));
        return true;
    }
    // Keys the handler declines, or all of them when it is unset, go on to the list.
    default: return m_otherKeys && m_otherKeys(event);
    }
}

bool ListButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        if (event->type() == QEvent::KeyPress)
            return key(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::KeyRelease)
            return true; // the list acts on presses only
        return false;
    }
    if (watched != m_list->viewport())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // Emitted for every mouse button, before the right button is dealt with.
        emit mousePressed();
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            // The right button highlights the row under it; the menu comes on release.
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (index.isValid())
                m_list->setCurrentIndex(index);
            m_list->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            showContextMenu(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return false;
}

void ListButtons::showContextMenu(const QPoint &globalPos)
{
    // Only one menu at a time; the old one deletes itself on close.
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(m_list);
    menu->setObjectName(m_menuName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QPushButton *button : std::as_const(m_buttons.menu)) {
        QAction *item = menu->addAction(button->text());
        // The enabled state is copied when the menu opens; it does not follow later changes.
        item->setEnabled(button->isEnabled());
        connect(item, &QAction::triggered, this, [button] { press(button); });
    }
    // Sent before the added actions are appended, so handlers can set their enabled state first.
    emit menuAboutToShow();
    bool separated = false;
    for (QAction *item : std::as_const(m_extraItems)) {
        // Actions already deleted are null and skipped; the separator appears only when at least
        // one action remains.
        if (!item)
            continue;
        if (!separated)
            menu->addSeparator();
        separated = true;
        menu->addAction(item);
    }
    m_menu = menu;
    menu->popup(globalPos);
}

} // namespace norva
