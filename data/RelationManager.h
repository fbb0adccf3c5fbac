#pragma once

#include "FileManager.h"

#include <QList>
#include <functional>

namespace norva {

class Connection;

enum class RelationRule { None = 0, Clear = 1, Restrict = 2, Cascade = 3 };

// A file together with the files related to it, and the rules that bind them.
class RelationManager {
public:
    // connection: where transactions run; nullptr for files that take none.
    RelationManager(FileManager &file, Connection *connection);

    FileManager &file() { return m_file; }

    // One to many: the children of the current record are those met in the child's key
    // order from seekChildren() while inRange() holds.
    struct Relation {
        RelationManager *related = nullptr;
        RelationRule updateRule = RelationRule::None;
        RelationRule deleteRule = RelationRule::None;
        std::function<void()> seekChildren; // copies the link into the child buffer, sets order
        std::function<bool()> inRange;      // the child buffer still belongs to the parent
    };
    void addRelation(Relation relation);

    // Opens the file and every file related to it, each once, even where relations loop.
    // When one fails, those it opened are closed again: a failed open needs no close.
    Level open();
    void close();

    // Deletes the current record of the file and, by the delete rules, its children, in one
    // transaction. Benign; Cancel when the user said No to "Confirm Delete"; Notify on failure.
    Level deleteRecord(bool askFirst);
    // Writes the buffer back in a transaction. Benign; Notify after a conflict; User after
    // another failure.
    Level update(UpdateOrigin origin = UpdateOrigin::Form);

private:
    using Visited = QList<RelationManager *>;
    Level openWalk(Visited &visited, Visited &opened);
    void closeWalk(Visited &visited);
    DriverError cascadeDelete(RelationManager **failedAt);
    Level beginTransaction();

    FileManager &m_file;
    Connection *m_connection;
    QList<Relation> m_relations;
};

} // namespace norva
