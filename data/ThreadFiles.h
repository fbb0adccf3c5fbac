#pragma once

#include "CardFile.h"
#include "PhoneFile.h"
#include "RelationManager.h"
#include "Connection.h"

#include <memory>

namespace norva {

// What one logical thread has of the data file: its own connection (on the one data file of
// the run), record buffers,
// file managers and relation managers. Built when the thread starts, taken down when it ends.
class ThreadFiles {
public:
    ThreadFiles();
    ~ThreadFiles();
    ThreadFiles(const ThreadFiles &) = delete;
    ThreadFiles &operator=(const ThreadFiles &) = delete;

    Connection &connection() { return *m_connection; }
    CardFile &card() { return m_card; }
    PhoneFile &phone() { return m_phone; }
    RelationManager &cardRelations() { return m_cardRelations; }
    RelationManager &phoneRelations() { return m_phoneRelations; }

private:
    std::unique_ptr<Connection> m_connection; // first: the files below use it
    CardFile m_card;
    PhoneFile m_phone;
    RelationManager m_cardRelations;
    RelationManager m_phoneRelations;
};

} // namespace norva
