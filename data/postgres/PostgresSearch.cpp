#include "PostgresSearch.h"
#include "PostgresConnection.h"
#include "PostgresStatement.h"
#include "data/CardFile.h"
#include "data/PhoneFile.h"
#include "data/Search.h"
#include "data/SortKey.h"

#include <QSet>

namespace norva {

using Purpose = StatementRequest::Purpose;

namespace PostgresSearch {

const QString Table = QStringLiteral("SearchWord");

QString createTable()
{
    // PHONEID 0: the card's own texts.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (WORD text COLLATE \"C\" NOT NULL, CARDID integer NOT NULL, "
                          "PHONEID integer NOT NULL)")
        .arg(Table);
}

QStringList createIndexes()
{
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Word ON %1 (WORD, CARDID)").arg(Table),
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Card ON %1 (CARDID, WORD)").arg(Table)};
}

QStringList dropIndexes()
{
    return {QStringLiteral("DROP INDEX IF EXISTS %1_Word").arg(Table),
            QStringLiteral("DROP INDEX IF EXISTS %1_Card").arg(Table)};
}

QStringList cardWords(const QVariantList &row)
{
    // CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES
    return Search::indexWords({row.value(1).toString(),
                               row.value(2).toString(),
                               row.value(3).toString(),
                               row.value(4).toString(),
                               row.value(5).toString(),
                               row.value(6).toString(),
                               {}});
}

QStringList phoneWords(const QString &number, const QString &type)
{
    Search::CardText card;
    card.phones.append({number, type});
    return Search::indexWords(card);
}

QString arrayText(const QStringList &words)
{
    QStringList quoted;
    for (QString word : words)
        quoted << QLatin1Char('"')
                + word.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""))
                + QLatin1Char('"');
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

Find find(const Search::Query &query, bool bounded)
{
    Find plan;
    plan.firstPattern = bounded ? 5 : 2;
    const auto likeText = [](QString token) {
        return token.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                   .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                   .replace(QLatin1Char('_'), QStringLiteral("\\_"))
            + QLatin1Char('%');
    };
    QStringList conditions; // "= $n" or "LIKE $n", one a term
    for (const Search::Term &term : query.terms) {
        // One word of each term looks it up, the longest: a term of several words is tested whole
        // with Search::matches.
        qsizetype longest = 0;
        for (qsizetype i = 1; i < term.tokens.size(); ++i)
            if (term.tokens.at(i).size() > term.tokens.at(longest).size())
                longest = i;
        const bool prefix = !term.phrase && longest == term.tokens.size() - 1;
        plan.patterns << (prefix ? likeText(term.tokens.at(longest)) : term.tokens.at(longest));
        conditions << (prefix ? QStringLiteral("LIKE $%1") : QStringLiteral("= $%1")).arg(plan.firstPattern + conditions.size());
        plan.exact = plan.exact && term.tokens.size() == 1;
    }
    // Phone digits of one group are a word the index holds: the term finds them already.
    const bool digits = !query.digits.isEmpty()
        && !(query.terms.size() == 1 && query.terms.first().tokens == QStringList{query.digits});
    QString match;
    if (digits) {
        // Any word that starts with the digits, the digit forms among them: tested whole.
        plan.exact = false;
        QStringList sets;
        for (const QString &condition : std::as_const(conditions))
            sets << QStringLiteral("SELECT CARDID FROM %1 WHERE WORD %2").arg(Table, condition);
        plan.patterns << likeText(query.digits);
        match = QStringLiteral("n.CARDID IN (%1 UNION SELECT CARDID FROM %2 WHERE WORD LIKE $%3)")
                    .arg(sets.join(QStringLiteral(" INTERSECT ")), Table)
                    .arg(plan.firstPattern + conditions.size());
    } else {
        // Each term a semi-join the planner may run from either side: from the words for a
        // rare one, from the name order for one that most cards hold.
        QStringList exists;
        for (const QString &condition : std::as_const(conditions))
            exists << QStringLiteral("EXISTS (SELECT 1 FROM %1 s WHERE s.CARDID = n.CARDID AND s.WORD %2)")
                          .arg(Table, condition);
        match = exists.join(QStringLiteral(" AND "));
    }
    QStringList columns;
    for (const QString &column : CardFile::tableDef().columnNames())
        columns << QStringLiteral("n.") + column;
    plan.sql = QStringLiteral("SELECT %1, n.VERSION FROM Name n WHERE rtrim(n.NAME) <> '' AND n.VERSION > 0%2 AND %3 "
                              "ORDER BY n.NAME_KEY, n.NAME, n.CARDID LIMIT $1")
                   .arg(columns.join(QStringLiteral(", ")),
                        bounded ? QStringLiteral(" AND (n.NAME_KEY, n.NAME, n.CARDID) > ($2, $3, $4::integer)")
                                : QString(),
                        match);
    return plan;
}

} // namespace PostgresSearch

// ---- writes --------------------------------------------------------------------------------

bool SearchedWrite::indexes(const TableDef &table)
{
    return table.table == CardFile::tableDef().table || table.table == PhoneFile::tableDef().table;
}

namespace {

// The parameter after the row's own: its columns, the version, and for an update the new one.
int wordsParameter(const TableDef &table, Purpose purpose)
{
    const int columns = int(table.columns.size());
    switch (purpose) {
    case Purpose::Add:
    case Purpose::WriteOver: return columns + 2;
    case Purpose::Update: return columns + 3;
    default: return 0;
    }
}

} // namespace

QString SearchedWrite::sql(const TableDef &table, Purpose purpose, const QString &rowSql)
{
    const QString &index = PostgresSearch::Table;
    const bool card = table.table == CardFile::tableDef().table;
    if (purpose == Purpose::Delete) {
        // A card's phones go with it, and so do their words.
        return card ? QStringLiteral("WITH written AS (%1 RETURNING CARDID), gone AS (DELETE FROM %2 WHERE CARDID IN "
                                     "(SELECT CARDID FROM written)) SELECT CARDID FROM written")
                          .arg(rowSql, index)
                    : QStringLiteral("WITH written AS (%1 RETURNING PHONEID, CARDID), gone AS (DELETE FROM %2 s USING "
                                     "written w WHERE s.CARDID = w.CARDID AND s.PHONEID = w.PHONEID) "
                                     "SELECT PHONEID FROM written")
                          .arg(rowSql, index);
    }
    // The words the row had go only when it is written (an update of a version since changed
    // writes nothing); every part of the statement sees the rows as they were before it.
    const int words = wordsParameter(table, purpose);
    if (card)
        return QStringLiteral("WITH written AS (%1 RETURNING CARDID), gone AS (DELETE FROM %2 WHERE PHONEID = 0 AND "
                              "CARDID IN (SELECT CARDID FROM written)), added AS (INSERT INTO %2 (WORD, CARDID, "
                              "PHONEID) SELECT word, CARDID, 0 FROM written, unnest($%3::text[]) AS word) "
                              "SELECT CARDID FROM written")
            .arg(rowSql, index)
            .arg(words);
    // A phone moved to another card leaves the words it had under the card it was on.
    return QStringLiteral("WITH written AS (%1 RETURNING PHONEID, CARDID), gone AS (DELETE FROM %2 s USING Phone p "
                          "WHERE p.PHONEID = $1 AND s.CARDID = p.CARDID AND s.PHONEID = p.PHONEID AND EXISTS "
                          "(SELECT 1 FROM written)), added AS (INSERT INTO %2 (WORD, CARDID, PHONEID) SELECT word, "
                          "CARDID, PHONEID FROM written, unnest($%3::text[]) AS word) SELECT PHONEID FROM written")
        .arg(rowSql, index)
        .arg(words);
}

SearchedWrite::SearchedWrite(PostgresStatement *write, const TableDef &table, Purpose purpose)
    : m_write(write), m_table(table), m_wordsParameter(wordsParameter(table, purpose))
{
}

void SearchedWrite::reset()
{
    m_write->reset();
    m_values.clear();
}

void SearchedWrite::bind(int index, const QVariant &value)
{
    m_write->bind(index, value);
    m_values.insert(index, value);
}

void SearchedWrite::bindWords()
{
    if (m_wordsParameter == 0)
        return;
    const auto text = [&](const char *column) {
        return m_values.value(int(m_table.columnNames().indexOf(QLatin1String(column))) + 1).toString();
    };
    const QStringList words = m_table.table == CardFile::tableDef().table
        ? Search::indexWords({text("NAME"), text("ADDRESS"), text("ADDRESS2"), text("ADDRESS3"), text("CONTACT"),
                              text("NOTES"), {}})
        : PostgresSearch::phoneWords(text("PHONE"), text("PHONETYPE"));
    m_write->bind(m_wordsParameter, PostgresSearch::arrayText(words));
}

Statement::Step SearchedWrite::next()
{
    bindWords();
    return m_write->next();
}

QVariant SearchedWrite::value(int column) const
{
    return m_write->value(column);
}

QVariantList SearchedWrite::row() const
{
    return m_write->row();
}

DriverError SearchedWrite::error() const
{
    return m_write->error();
}

DriverError SearchedWrite::execute(int unchanged)
{
    bindWords();
    const DriverError error = m_write->execute(unchanged);
    m_values.clear();
    return error;
}

// ---- the connection's search ---------------------------------------------------------------

bool PostgresConnection::hasSearchIndex()
{
    return m_db && m_searchIndex && m_sortRule == SortKey::RuleVersion;
}

DriverError PostgresConnection::findCards(const Search::Query &query, const QVariantList &after, int limit,
                                          QList<QVariantList> *rows)
{
    if (!hasSearchIndex())
        return Connection::findCards(query, after, limit, rows);
    const int nameKey = int(CardFile::tableDef().columnNames().indexOf(QStringLiteral("NAME_KEY")));
    QVariantList from = after.isEmpty() ? QVariantList() : QVariantList{after.value(nameKey), after.value(1), after.value(0)};
    ReadScope reads(*this);
    while (rows->size() < limit) {
        const PostgresSearch::Find plan = PostgresSearch::find(query, !from.isEmpty());
        DriverError error;
        PostgresStatement *find = prepare(plan.sql, false, &error);
        if (!find)
            return error;
        // Planned for the words it is given: how many cards hold them decides where it starts.
        find->setPlannedEachRun(true);
        const int wanted = plan.exact ? limit - int(rows->size()) : qMax(limit, 32);
        find->bind(1, wanted);
        if (!from.isEmpty())
            find->bindAll(from, 2);
        find->bindAll(QVariantList(plan.patterns.cbegin(), plan.patterns.cend()), plan.firstPattern);
        QList<QVariantList> batch;
        Statement::Step step;
        while ((step = find->next()) == Statement::Step::Row)
            batch << find->row();
        error = step == Statement::Step::Failed ? find->error() : DriverError{};
        find->reset();
        if (error)
            return error;
        if (plan.exact) {
            rows->append(batch);
            return {};
        }
        QHash<qint64, QList<Search::CardText::Phone>> phones;
        if (!batch.isEmpty()) {
            QStringList ids;
            for (const QVariantList &row : std::as_const(batch))
                ids << row.value(0).toString();
            PostgresStatement *read = prepare(
                QStringLiteral("SELECT CARDID, PHONE, PHONETYPE FROM Phone WHERE CARDID = ANY ($1::integer[])"), false,
                &error);
            if (!read)
                return error;
            read->bind(1, QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'));
            while ((step = read->next()) == Statement::Step::Row)
                phones[read->value(0).toLongLong()].append({read->value(1).toString(), read->value(2).toString()});
            error = step == Statement::Step::Failed ? read->error() : DriverError{};
            read->reset();
            if (error)
                return error;
        }
        for (const QVariantList &row : std::as_const(batch)) {
            from = {row.value(nameKey), row.value(1), row.value(0)};
            const Search::CardText card{row.value(1).toString(),
                                        row.value(2).toString(),
                                        row.value(3).toString(),
                                        row.value(4).toString(),
                                        row.value(5).toString(),
                                        row.value(6).toString(),
                                        phones.value(row.value(0).toLongLong())};
            if (Search::matches(query, card)) {
                rows->append(row);
                if (rows->size() == limit)
                    return {};
            }
        }
        if (batch.size() < wanted)
            return {};
    }
    return {};
}

DriverError PostgresConnection::fillSearchIndex()
{
    // A batch of rows read, then their words sent: a connection copying in can ask nothing.
    constexpr int Batch = 20000;
    const QStringList columns{QStringLiteral("WORD"), QStringLiteral("CARDID"), QStringLiteral("PHONEID")};
    for (const bool cards : {true, false}) {
        DriverError error;
        PostgresStatement *read =
            prepare(cards ? QStringLiteral("SELECT CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES FROM Name "
                                           "WHERE CARDID > $1 ORDER BY CARDID LIMIT %1")
                                .arg(Batch)
                          : QStringLiteral("SELECT PHONEID, CARDID, PHONE, PHONETYPE FROM Phone WHERE PHONEID > $1 "
                                           "ORDER BY PHONEID LIMIT %1")
                                .arg(Batch),
                    false, &error);
        if (!read)
            return error;
        qint64 after = std::numeric_limits<qint32>::min();
        for (;;) {
            read->bind(1, after);
            QList<QVariantList> rows;
            Statement::Step step;
            while ((step = read->next()) == Statement::Step::Row)
                rows << read->row();
            error = step == Statement::Step::Failed ? read->error() : DriverError{};
            read->reset();
            if (error)
                return error;
            if (rows.isEmpty())
                break;
            if ((error = copyStart(PostgresSearch::Table, columns)))
                return error;
            for (const QVariantList &row : std::as_const(rows)) {
                const QStringList words = cards
                    ? PostgresSearch::cardWords(row)
                    : PostgresSearch::phoneWords(row.value(2).toString(), row.value(3).toString());
                const QVariant card = cards ? row.value(0) : row.value(1), phone = cards ? QVariant(0) : row.value(0);
                for (const QString &word : words)
                    if ((error = copyRow({word, card, phone})))
                        return error;
            }
            if ((error = copyEnd()))
                return error;
            after = rows.constLast().value(0).toLongLong();
            keyRebuildProgress(false);
        }
    }
    return {};
}

DriverError PostgresConnection::checkSearchIndex(QStringList *problems)
{
    if (!hasSearchIndex())
        return {};
    // The words the rows give against the words held, a run of cards at a time; a word held
    // for a card or phone that is not there is one of texts no longer there.
    constexpr int Batch = 5000;
    DriverError error;
    PostgresStatement *bound = prepare(
        QStringLiteral("SELECT max(CARDID) FROM (SELECT CARDID FROM Name WHERE CARDID > $1 ORDER BY CARDID LIMIT %1) r")
            .arg(Batch),
        false, &error);
    PostgresStatement *cards = prepare(QStringLiteral("SELECT CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES "
                                                      "FROM Name WHERE CARDID > $1 AND CARDID <= $2"),
                                       false, &error);
    PostgresStatement *phones = prepare(
        QStringLiteral("SELECT PHONEID, CARDID, PHONE, PHONETYPE FROM Phone WHERE CARDID > $1 AND CARDID <= $2"), false,
        &error);
    PostgresStatement *held = prepare(
        QStringLiteral("SELECT CARDID, PHONEID, WORD FROM %1 WHERE CARDID > $1 AND CARDID <= $2").arg(PostgresSearch::Table),
        false, &error);
    if (!bound || !cards || !phones || !held)
        return error;
    const auto entry = [](const QVariant &card, const QVariant &phone, const QString &word) {
        return QStringLiteral("%1 %2 %3").arg(card.toLongLong()).arg(phone.toLongLong()).arg(word);
    };
    const auto run = [](PostgresStatement *statement, const QVariantList &values,
                        const std::function<void(PostgresStatement *)> &each) {
        statement->reset();
        statement->bindAll(values);
        Statement::Step step;
        while ((step = statement->next()) == Statement::Step::Row)
            each(statement);
        const DriverError failed = step == Statement::Step::Failed ? statement->error() : DriverError{};
        statement->reset();
        return failed;
    };
    ReadScope reads(*this);
    qint64 stale[2] = {0, 0}, missing[2] = {0, 0}; // of cards, of phones
    qint64 after = std::numeric_limits<qint32>::min();
    for (bool last = false; !last;) {
        qint64 upto = std::numeric_limits<qint32>::max();
        if ((error = run(bound, {after}, [&](PostgresStatement *s) {
                 if (!s->value(0).isNull())
                     upto = s->value(0).toLongLong();
             })))
            return error;
        last = upto == std::numeric_limits<qint32>::max();
        QHash<QString, int> made;
        error = run(cards, {after, upto}, [&](PostgresStatement *s) {
            for (const QString &word : PostgresSearch::cardWords(s->row()))
                ++made[entry(s->value(0), 0, word)];
        });
        if (!error)
            error = run(phones, {after, upto}, [&](PostgresStatement *s) {
                for (const QString &word : PostgresSearch::phoneWords(s->value(2).toString(), s->value(3).toString()))
                    ++made[entry(s->value(1), s->value(0), word)];
            });
        if (!error)
            error = run(held, {after, upto}, [&](PostgresStatement *s) {
                const QString key = entry(s->value(0), s->value(1), s->value(2).toString());
                auto found = made.find(key);
                if (found != made.end() && found.value() > 0)
                    --found.value();
                else
                    ++stale[s->value(1).toLongLong() == 0 ? 0 : 1];
            });
        if (error)
            return error;
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            missing[it.key().section(QLatin1Char(' '), 1, 1) == QLatin1String("0") ? 0 : 1] += it.value();
        after = upto;
    }
    for (int i = 0; i < 2; ++i)
        if (stale[i] || missing[i])
            problems->append(QStringLiteral("the search index of the %1 disagrees with them: %2 entries of "
                                            "texts no longer there, %3 of texts missing from it")
                                 .arg(i == 0 ? QStringLiteral("cards") : QStringLiteral("phones"))
                                 .arg(stale[i])
                                 .arg(missing[i]));
    return {};
}

} // namespace norva
