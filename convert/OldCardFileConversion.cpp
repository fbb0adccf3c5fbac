/*
 * Converts a version 1.0 card file into the phone book's card and phone tables in batches, and
 * lets a stopped conversion be resumed. checkConversionSource picks the format from the path and
 * probes the file; findUnfinishedConversion reads the job state a previous run committed and
 * judges whether it still fits this file and phone book. An OldCardFileConversion is opened,
 * optionally carried on from that state, then driven by repeated convertNext calls. Each call is
 * one transaction that reads records, adds cards and phones under numbers it hands out itself, and
 * commits its own state along with them. endMessage sums up the tally once the calls stop.
 */
#include "OldCardFileConversion.h"
#include "data/Counted.h"

#include "OldCardConversion.h"

#include "data/MessagePresenter.h"
#include "data/RelationManager.h"
#include "data/ThreadFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace norva {

namespace {

// The conversion's own messages: plain, with the platform's caption.
void tell(const QString &text)
{
    presentMessage(MessageRequest{QString(), text, MessageIcon::None});
}

// An old file as a conversion knows it: a file of another size or time is another file.
QJsonObject sourceIdentity(const QString &path)
{
    // Path, size and last-modified time in milliseconds; findUnfinishedConversion compares the
    // whole object, so a change in any one of the three makes the file another source.
    const QFileInfo info(path);
    return QJsonObject{{QStringLiteral("path"), info.absoluteFilePath()},
                       {QStringLiteral("size"), info.size()},
                       {QStringLiteral("modified"), info.lastModified().toMSecsSinceEpoch()}};
}

QJsonArray toJson(const Connection::TableSummary &s)
{
    // The order matters: summaryOf reads rows, highest and versions back by position.
    return QJsonArray{s.rows, s.highest, s.versions};
}

Connection::TableSummary summaryOf(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    // A missing array or a missing slot reads as -1.
    return {a.at(0).toInteger(-1), a.at(1).toInteger(-1), a.at(2).toInteger(-1)};
}

QString cardNameOf(const CardRecord &card)
{
    // Only trailing spaces are cut, so messages show the bare name: "Smith   " gives "Smith".
    QString name = card.name;
    while (name.endsWith(u' '))
        name.chop(1);
    return name;
}

} // namespace

std::optional<OldFormat> checkConversionSource(const QString &path, QString *why)
{
    // Every refusal returns nothing and writes the reason only when the caller passed why.
    auto refuse = [why](const QString &reason) -> std::optional<OldFormat> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QString trimmed = path;
    // Only trailing spaces are cut; leading ones stay part of the path.
    while (trimmed.endsWith(u' '))
        trimmed.chop(1);
    if (trimmed.isEmpty() || !QFileInfo::exists(trimmed))
        return refuse(QStringLiteral("no such file"));
    // The kind is judged by the last three characters alone, with case ignored: "cards.dat" gives
    // "DAT".
    const QString kind = trimmed.right(3).toUpper();
    OldFormat format;
    if (kind == QLatin1String("DAT"))
        format = OldFormat::Dat;
    else if (kind == QLatin1String("TPS"))
        format = OldFormat::Tps;
    else
        return refuse(QStringLiteral("not a version 1.0 card file: the name must end in .dat or .tps"));
    // The path is stored before probing, so the format's name variable holds it even when the
    // probe refuses; probePath reads it back from there.
    setOldCardFilePath(format, trimmed);
    QString reason;
    // A true result from probePath means the file was refused, with its reason left in reason.
    if (OldCardFile::probePath(format, oldCardFilePath(format), &reason))
        return refuse(reason);
    return format;
}

QString UnfinishedConversion::text() const
{
    // Each case fills the user's line from the recorded source and counts; None only says the data
    // file must be empty.
    switch (verdict) {
    case None: return QString::fromLatin1(CardsPresentText);
    case SameSource:
        return QStringLiteral("Carrying on the conversion of %1 that stopped after %2 of %3 old cards.")
            .arg(source)
            .arg(processed)
            .arg(toProcess);
    case OtherSource:
        return QStringLiteral("%1 A conversion of %2 stopped after %3 of %4 old cards: convert that file, "
                              "unchanged, to finish it.")
            .arg(QString::fromLatin1(CardsPresentText), source)
            .arg(processed)
            .arg(toProcess);
    case ChangedSince:
        return QStringLiteral("%1 A conversion of %2 stopped after %3 of %4 old cards, and the phone book "
                              "has changed since, so it cannot be finished.")
            .arg(QString::fromLatin1(CardsPresentText), source)
            .arg(processed)
            .arg(toProcess);
    }
    return {};
}

UnfinishedConversion findUnfinishedConversion(ThreadFiles &target, const QString &sourcePath)
{
    UnfinishedConversion found;
    Connection &connection = target.connection();
    // An empty or unparsable job state gives an empty object and so the verdict None; convertNext
    // writes an empty state once every record is in, so a finished conversion leaves nothing to
    // find.
    const QJsonObject state = QJsonDocument::fromJson(connection.jobState(Connection::ConversionJob).toUtf8()).object();
    if (state.isEmpty())
        return found;
    const QJsonObject source = state.value(QStringLiteral("source")).toObject();
    found.source = source.value(QStringLiteral("path")).toString();
    found.processed = state.value(QStringLiteral("processed")).toInteger();
    found.toProcess = state.value(QStringLiteral("toProcess")).toInteger();
    // The state is serialised again in compact form for carryOn, whatever the layout of the stored
    // text.
    found.state = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
    // The old file's identity is checked first: another path, size or modification time means
    // OtherSource, and the tables are not looked at.
    if (source != sourceIdentity(sourcePath)) {
        found.verdict = UnfinishedConversion::OtherSource;
        return found;
    }
    // Unchanged only when both tables summarise exactly as the last batch left them; any
    // difference in rows, highest number or versions in either table gives ChangedSince.
    const bool unchanged = connection.summarize(CardFile::tableDef()) == summaryOf(state.value(QStringLiteral("cards")))
        && connection.summarize(PhoneFile::tableDef()) == summaryOf(state.value(QStringLiteral("phones")));
    found.verdict = unchanged ? UnfinishedConversion::SameSource : UnfinishedConversion::ChangedSince;
    return found;
}

OldCardFileConversion::OldCardFileConversion(ThreadFiles &target, OldCardFiles &sources, OldFormat format)
    : m_target(target), m_sources(sources), m_format(format)
{
}

OldCardFileConversion::~OldCardFileConversion()
{
    // Only a successful open() sets m_opened, so a failed open is never closed here.
    if (m_opened)
        m_sources.relations(m_format).close();
}

Level OldCardFileConversion::open()
{
    // On failure the level is returned at once and m_opened stays false, so carryOn and
    // convertNext refuse afterwards.
    const Level opened = m_sources.relations(m_format).open();
    if (opened != Level::Benign)
        return opened;
    m_opened = true;
    OldCardFile &file = m_sources.file(m_format);
    // unreadable is taken from the file here, and carryOn leaves it as it is.
    m_tally.toProcess = file.recordCount();
    m_tally.unreadable = file.unreadableRecords();
    // Reading starts at the first record of the name key; carryOn's replay of a Named phase relies
    // on this position.
    file.setOrder(OldCardFile::NameKey, SeekFrom::Start);
    m_phase = Phase::Named;
    m_readInPhase = 0;
    // state() builds the source identity from this path.
    m_sourcePath = oldCardFilePath(m_format).trimmed();
    // These baselines feed the first batch's state; added() moves them on with each row stored.
    m_cards = m_target.connection().summarize(CardFile::tableDef());
    m_phones = m_target.connection().summarize(PhoneFile::tableDef());
    return Level::Benign;
}

bool OldCardFileConversion::carryOn(const QString &stateText)
{
    const QJsonObject state = QJsonDocument::fromJson(stateText.toUtf8()).object();
    const QJsonObject t = state.value(QStringLiteral("tally")).toObject();
    const int phase = state.value(QStringLiteral("phase")).toInt(-1);
    const qint64 readInPhase = state.value(QStringLiteral("readInPhase")).toInteger(-1);
    // Refused when open() did not succeed, when the recorded count differs from the old file's
    // count now, when the phase is not a reading phase, or when readInPhase is missing (read as
    // -1).
    if (!m_opened || state.value(QStringLiteral("toProcess")).toInteger() != m_tally.toProcess
        || (phase != int(Phase::Named) && phase != int(Phase::Nameless)) || readInPhase < 0)
        return false;
    OldCardFile &file = m_sources.file(m_format);
    // Done never passes the check, so only a Nameless state switches the order; a Named state
    // keeps the name order that open() set.
    if (phase == int(Phase::Nameless)) {
        file.setNamelessOrder();
        m_phase = Phase::Nameless;
    }
    // No position is saved, so the replay reads the phase's first readInPhase records again and
    // drops them: a Nameless state with 40 calls next() 40 times after switching order. Any failed
    // read rejects the state.
    for (qint64 i = 0; i < readInPhase; ++i) {
        if (file.next() != Level::Benign)
            return false;
    }
    m_readInPhase = readInPhase;
    auto value = [&t](const char *name) { return t.value(QLatin1String(name)).toInteger(); };
    m_tally.processed = value("processed");
    m_tally.converted = value("converted");
    m_tally.failed = value("failed");
    m_tally.nameless = value("nameless");
    m_tally.unlisted = value("unlisted");
    m_tally.skipped = value("skipped");
    m_tally.phones = value("phones");
    // Everything processed so far counts as carried on, since the earlier run already stored it.
    m_tally.carriedOn = m_tally.processed;
    // The summaries go on from the state's own, and the next state() writes on from them.
    m_cards = summaryOf(state.value(QStringLiteral("cards")));
    m_phones = summaryOf(state.value(QStringLiteral("phones")));
    return true;
}

QString OldCardFileConversion::state() const
{
    const Tally &t = m_tally;
    const QJsonObject state{
        {QStringLiteral("source"), sourceIdentity(m_sourcePath)},
        {QStringLiteral("toProcess"), t.toProcess},
        {QStringLiteral("processed"), t.processed},
        {QStringLiteral("phase"), int(m_phase)},
        {QStringLiteral("readInPhase"), m_readInPhase},
        {QStringLiteral("tally"),
         QJsonObject{{QStringLiteral("processed"), t.processed},
                     {QStringLiteral("converted"), t.converted},
                     {QStringLiteral("failed"), t.failed},
                     {QStringLiteral("nameless"), t.nameless},
                     {QStringLiteral("unlisted"), t.unlisted},
                     {QStringLiteral("skipped"), t.skipped},
                     {QStringLiteral("phones"), t.phones}}},
        {QStringLiteral("cards"), toJson(m_cards)},
        {QStringLiteral("phones"), toJson(m_phones)},
    };
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

bool OldCardFileConversion::readNext(OldCardRecord &record)
{
    OldCardFile &file = m_sources.file(m_format);
    // Any result other than Benign ends the current phase, not only the end of its records: Named
    // gives way to Nameless and Nameless to Done. The count restarts at zero for each phase,
    // because carryOn replays within one phase.
    while (m_phase != Phase::Done) {
        if (file.next() == Level::Benign) {
            record = file.buffer();
            ++m_readInPhase;
            return true;
        }
        m_readInPhase = 0;
        if (m_phase == Phase::Named) {
            file.setNamelessOrder();
            m_phase = Phase::Nameless;
        } else {
            m_phase = Phase::Done;
        }
    }
    return false;
}

bool OldCardFileConversion::convertNext(int count)
{
    // When the conversion is stopped, finished or never opened, nothing runs, and false tells the
    // caller to stop calling.
    if (!m_opened || m_stopped || m_phase == Phase::Done)
        return false;
    auto &connection = m_target.connection();
    if (const DriverError error = connection.begin())
        return stop(error.errorText());
    // The batch's transaction holds the file, so nobody else takes a number meanwhile: the file
    // is asked for its last numbers once, and the batch numbers on from them.
    m_nextCardId = m_target.card().lastNumber() + 1;
    // For example, a lastNumber() of 41 gives 42 for the batch's first new card.
    m_nextPhoneId = m_target.phone().lastNumber() + 1;
    // A first number at or below zero stops the conversion: the transaction is rolled back before
    // any tally has moved.
    if (m_nextCardId <= 0 || m_nextPhoneId <= 0) { // reported
        connection.rollback();
        m_stopped = true;
        return false;
    }
    // Kept so that a batch which fails to commit can be taken out of the counts.
    const Tally before = m_tally;
    OldCardRecord old;
    // Every record read counts as processed, whether it is stored, fails or is skipped; the batch
    // ends early when readNext runs out.
    for (int done = 0; done < count && readNext(old); ++done) {
        ++m_tally.processed;
        convertRecord(old);
    }
    // Once every record is in, nothing is left to carry on.
    DriverError error = connection.setJobState(Connection::ConversionJob, m_phase == Phase::Done ? QString() : state());
    if (!error)
        error = connection.commit();
    else
        connection.rollback();
    if (error) {
        // Nothing of this batch is in the file: it counts as not reached.
        m_tally = before;
        return stop(error.errorText());
    }
    // True while records remain, so callers loop until false and then look at isStopped().
    return m_phase != Phase::Done;
}

bool OldCardFileConversion::stop(const QString &errorText)
{
    // The flag makes every later convertNext return at once.
    m_stopped = true;
    ErrorReporter::instance().report(MessageId::TransactionCancelled,
                                     MessageArgs{m_target.card().displayName(), errorText, {}, {}});
    return false;
}

void OldCardFileConversion::convertRecord(const OldCardRecord &old)
{
    // Only a record read in the Nameless phase can be skipped; it is counted there and nothing is
    // stored.
    if (m_phase == Phase::Nameless && isBlankOldCard(old)) {
        ++m_tally.skipped;
        return;
    }
    // A record counts as converted only when the card and all its phones went in.
    if (addCard(convertOldCard(old, m_format)))
        ++m_tally.converted;
    else
        ++m_tally.failed;
}

bool OldCardFileConversion::addCard(const ConvertedCard &converted)
{
    CardFile &card = m_target.card();
    // Taken before numbering, for the messages below.
    const QString name = cardNameOf(converted.card);
    // Numbered and added in one write: a card primed first and written over costs two.
    card.buffer() = converted.card;
    // The number goes into the buffer's cardId field; m_nextCardId moves on only when the add
    // succeeds.
    bool complete = addNumbered(card, card.buffer().cardId, m_nextCardId) == Level::Benign;
    if (!complete) {
        tell(QStringLiteral("Error while inserting:") + name);
        // A blank card takes the phones, as the primed card would have kept them.
        card.clearBuffer();
        // The blank card reuses the same next number, since the failed add did not advance it. If
        // this add fails too, no phones are added and the record counts as failed.
        if (addNumbered(card, card.buffer().cardId, m_nextCardId) != Level::Benign)
            return false;
    }
    // Read back from the buffer after the add, whichever card went in.
    const qint32 cardId = card.buffer().cardId;
    // What the file holds: the browse lists a card by its name, or else by its contact.
    if (isBlank(card.buffer().name)) {
        // Counted from what was stored, so a blank card written after a failed add can be counted
        // here too.
        ++m_tally.nameless;
        if (isBlank(card.buffer().contact))
            ++m_tally.unlisted;
    }

    PhoneFile &phone = m_target.phone();
    for (const ConvertedPhone &entry : converted.phones) {
        // Cleared for each phone so that nothing of the previous phone's record carries over.
        phone.clearBuffer();
        PhoneRecord &record = phone.buffer();
        record.cardId = cardId;
        record.phone = entry.phone;
        record.phoneType = entry.phoneType;
        if (addNumbered(phone, record.phoneId, m_nextPhoneId) == Level::Benign) {
            ++m_tally.phones;
            continue;
        }
        // A failed phone makes the whole record failed, although the card and its other phones
        // stay stored.
        complete = false;
        // A failed fax entry is counted but not announced.
        if (!entry.fax)
            tell(QStringLiteral("Error while inserting ") + name + QStringLiteral(" Phone: ") + entry.phone);
    }
    return complete;
}

Level OldCardFileConversion::addNumbered(TableFile &file, qint32 &number, qint64 &next)
{
    // Past the 32-bit range no number is given: next 2147483648 exceeds 2147483647, so the plain
    // insert runs instead, and next stays where it is.
    if (next > std::numeric_limits<qint32>::max())
        return file.insert(); // tells that the numbers have run out
    number = qint32(next);
    const Level result = file.insertAsNumbered();
    if (result == Level::Benign) {
        // The summary takes the number just used before next moves on.
        added(file, next);
        ++next;
    }
    return result;
}

void OldCardFileConversion::added(TableFile &file, qint64 number)
{
    // Chosen by identity: the target's card file goes to m_cards, and any other file goes to
    // m_phones.
    Connection::TableSummary &summary = &file == &m_target.card() ? m_cards : m_phones;
    ++summary.rows;
    summary.highest = qMax(summary.highest, number);
    // Each new row adds the version a first write gets, so the summary can match what summarize
    // reports after the commit.
    summary.versions += FirstVersion;
}

QString OldCardFileConversion::endMessage() const
{
    const Tally &t = m_tally;
    // Unreached records are reported only for a stopped conversion: 10 to process with 7 processed
    // leaves 3.
    const qint64 notReached = t.toProcess - t.processed;
    // Skipped records alone never lead to a message.
    if (t.failed == 0 && t.nameless == 0 && t.unreadable == 0 && !(m_stopped && notReached > 0))
        return {};
    QStringList lines;
    // Singular forms are used for one card: 1 of 10 converted gives "1 of the 10 old cards was
    // converted."
    lines << (t.toProcess == 1 ? QStringLiteral("%1 of the 1 old card was converted.").arg(t.converted)
                               : QStringLiteral("%1 of the %2 old cards %3 converted.")
                                     .arg(t.converted)
                                     .arg(t.toProcess)
                                     .arg(t.converted == 1 ? QLatin1String("was") : QLatin1String("were")));
    if (t.unreadable > 0)
        lines << QStringLiteral("The old file is damaged: %1 of its records could not be read and are "
                                "not among them.")
                     .arg(t.unreadable);
    if (t.failed > 0)
        lines << QStringLiteral("%1 could not be converted completely; the messages before this one say why.")
                     .arg(t.failed);
    if (m_stopped && notReached > 0)
        lines << QStringLiteral("The conversion stopped early: %1 not converted.")
                     .arg(notReached == 1 ? QStringLiteral("1 old card was")
                                          : QStringLiteral("%1 old cards were").arg(notReached));
    if (t.nameless > 0)
        lines << (t.nameless == 1
                      ? QStringLiteral("1 card has no name; with a contact person it is listed by contact.")
                      : QStringLiteral("%1 cards have no name; those with a contact person are listed by contact.")
                            .arg(t.nameless));
    // unlisted is a subset of nameless, hence "of them".
    if (t.unlisted > 0)
        lines << (t.unlisted == 1
                      ? QStringLiteral("1 of them has no contact person either: it is in the file, but no tab "
                                       "of the phone book lists it.")
                      : QStringLiteral("%1 of them have no contact person either: they are in the file, but no tab "
                                       "of the phone book lists them.")
                            .arg(t.unlisted));
    if (t.skipped > 0)
        lines << (t.skipped == 1 ? QStringLiteral("1 old record was empty and was left out.")
                                 : QStringLiteral("%1 old records were empty and were left out.").arg(t.skipped));
    return lines.join(u'|');
}

} // namespace norva
