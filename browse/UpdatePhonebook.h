#pragma once

#include "FormSupport.h"
#include "RecordForm.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <memory>

#include <QMenu>
class QTableView;

namespace Ui {
class UpdatePhonebook;
}

namespace norva {

class PhoneFile;

// The phones of one card in PHN:CardKey order (priority, then the one added first).
class CardPhonesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CardPhonesModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void setHeaders(const QStringList &headers) { m_headers = headers; }
    // Reads the card's phones; the phone buffer is left as it was.
    void load(PhoneFile &phones, qint32 cardId);
    const QList<PhoneRecord> &phones() const { return m_phones; }
    // The row of a phone, -1 when it is not listed.
    int rowOf(qint32 phoneId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PhoneRecord> m_phones;
    QStringList m_headers;
};

// UpdatePhonebook: adds, changes or deletes one card, with the card's phone list calling the
// phone form. A delete asks and deletes without a window.
class UpdatePhonebook : public RecordForm {
    Q_OBJECT
public:
    explicit UpdatePhonebook(LogicalThread &thread);
    ~UpdatePhonebook() override;

    QMenu *contextMenu() const { return m_menu; }

protected:
    Level openFiles() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RelationManager &relations() const override;
    void takeKey() override;
    void restoreKey() override;
    void showRecord() override;
    void takeControls() override;
    void keepAsSaved() override;
    bool sameAsSaved() const override;
    void keepHistory() override;
    void ditto(QWidget *field) override;
    void focusFirstEntry() override;

    QTableView *phoneList() const;
    void loadPhones(qint32 highlight, int fallbackRow);
    void updatePhoneButtons();
    bool loadHighlightedPhone();
    void insertPhone();
    void changePhone();
    void deletePhone();
    void callPhoneForm(Request request, qint32 phoneId);
    void phoneListKey(QKeyEvent *event, bool *handled);
    void showContextMenu(const QPoint &globalPos);

    std::unique_ptr<Ui::UpdatePhonebook> m_ui;
    CardPhonesModel *m_phones;
    CardRecord m_saved; // the card as it was at opening
    qint32 m_cardId = 0;
    LocatorText m_locator{10};
    QPointer<QMenu> m_menu;
};

} // namespace norva
