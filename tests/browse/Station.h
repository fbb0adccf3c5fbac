/*
 * Gives a test a second, independent set of thread files on the same data file, so it can seed
 * cards and phones and read back what the windows stored. The card relations open in the
 * constructor and close in the destructor. Every method works through the shared record buffers,
 * so each call overwrites what the previous one left there.
 */
#pragma once

#include "data/ThreadFiles.h"

#include <QStringList>

namespace norva::test {

// Another station on the data file: puts cards and phones in and reads back what landed.
class Station {
public:
    Station() { m_files.cardRelations().open(); }
    ~Station() { m_files.cardRelations().close(); }

    ThreadFiles &files() { return m_files; }

    qint32 addCard(const QString &name, const QString &contact = {})
    {
        CardRecord &card = m_files.card().buffer();
        card.clear();
        card.name = name;
        card.contact = contact;
        // After a Benign insert the buffer holds the new card's id; any other result gives 0.
        return m_files.card().insert() == Level::Benign ? m_files.card().buffer().cardId : 0;
    }

    // The default priority is a single space.
    qint32 addPhone(qint32 cardId, const QString &number, const QString &priority = QStringLiteral(" "),
                    const QString &type = {})
    {
        PhoneRecord &phone = m_files.phone().buffer();
        phone.clear();
        phone.cardId = cardId;
        phone.phone = number;
        phone.phoneType = type;
        phone.priority = priority;
        return m_files.phone().insert() == Level::Benign ? m_files.phone().buffer().phoneId : 0;
    }

    // The card as stored; cardId 0 when there is none.
    CardRecord card(qint32 cardId)
    {
        // The buffer is cleared so the lookup is by the given id alone.
        m_files.card().buffer().clear();
        m_files.card().buffer().cardId = cardId;
        if (!m_files.card().refetch().ok())
            return {};
        return m_files.card().buffer();
    }

    void renameCard(qint32 cardId, const QString &name)
    {
        m_files.card().buffer().cardId = cardId;
        // The refetch loads the whole card so the update writes only the new name over its stored
        // values.
        m_files.card().refetch();
        m_files.card().buffer().name = name;
        m_files.cardRelations().update(UpdateOrigin::Program);
    }

    void deleteCard(qint32 cardId)
    {
        m_files.card().buffer().cardId = cardId;
        m_files.cardRelations().deleteRecord(false);
    }

    // The numbers of a card's phones in PHN:CardKey order.
    QStringList phones(qint32 cardId)
    {
        QStringList numbers;
        m_files.phone().setOrderAtCard(cardId);
        // Reading stops at the first phone of another card or at any result other than Benign,
        // such as the end of the file.
        while (m_files.phone().next() == Level::Benign && m_files.phone().buffer().cardId == cardId)
            numbers << m_files.phone().buffer().phone;
        return numbers;
    }

    qint64 cardCount() { return m_files.card().recordCount(); }
    qint64 phoneCount() { return m_files.phone().recordCount(); }

private:
    ThreadFiles m_files;
};

} // namespace norva::test
