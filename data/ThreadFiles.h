#pragma once

#include "CardFile.h"
#include "PhoneFile.h"
#include "RelationManager.h"
#include "SqliteConnection.h"

namespace norva {

// What one logical thread has of the data file: its own connection, record buffers,
// file managers and relation managers. Built when the thread starts, taken down when it ends.
class ThreadFiles {
public:
    ThreadFiles();
    ~ThreadFiles();
    ThreadFiles(const ThreadFiles &) = delete;
    ThreadFiles &operator=(const ThreadFiles &) = delete;

    SqliteConnection &connection() { return m_connection; }
    CardFile &card() { return m_card; }
    PhoneFile &phone() { return m_phone; }
    RelationManager &cardRelations() { return m_cardRelations; }
    RelationManager &phoneRelations() { return m_phoneRelations; }

private:
    SqliteConnection m_connection;
    CardFile m_card;
    PhoneFile m_phone;
    RelationManager m_cardRelations;
    RelationManager m_phoneRelations;
};

} // namespace norva
