#include "ThreadFiles.h"
#include "DataFile.h"

namespace norva {

ThreadFiles::ThreadFiles()
    : m_connection(DataFile::connect()), m_card(*m_connection), m_phone(*m_connection),
      m_cardRelations(m_card, m_connection.get()), m_phoneRelations(m_phone, m_connection.get())
{
    // A card owns its phones: deleting it deletes them, changing it touches none.
    RelationManager::Relation phones;
    phones.related = &m_phoneRelations;
    phones.updateRule = RelationRule::None;
    phones.deleteRule = RelationRule::Cascade;
    phones.seekChildren = [this] { m_phone.setOrderAtCard(m_card.buffer().cardId); };
    phones.inRange = [this] { return m_phone.buffer().cardId == m_card.buffer().cardId; };
    m_cardRelations.addRelation(phones);

    RelationManager::Relation card;
    card.related = &m_cardRelations;
    m_phoneRelations.addRelation(card);
}

ThreadFiles::~ThreadFiles()
{
    // Whatever a window left open closes with the thread.
    while (m_card.isOpen())
        m_card.close();
    while (m_phone.isOpen())
        m_phone.close();
}

} // namespace norva
