#include "OldCardFileConversion.h"
#include "data/Counted.h"

#include "OldCardConversion.h"

#include "data/MessagePresenter.h"
#include "data/RelationManager.h"
#include "data/ThreadFiles.h"

#include <QFileInfo>

#include <limits>

namespace norva {

namespace {

// The conversion's own messages: plain, with the platform's caption.
void tell(const QString &text)
{
    presentMessage(MessageRequest{QString(), text, MessageIcon::None});
}

QString cardNameOf(const CardRecord &card)
{
    QString name = card.name;
    while (name.endsWith(u' '))
        name.chop(1);
    return name;
}

} // namespace

std::optional<OldFormat> checkConversionSource(const QString &path, QString *why)
{
    auto refuse = [why](const QString &reason) -> std::optional<OldFormat> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QString trimmed = path;
    while (trimmed.endsWith(u' '))
        trimmed.chop(1);
    if (trimmed.isEmpty() || !QFileInfo::exists(trimmed))
        return refuse(QStringLiteral("no such file"));
    const QString kind = trimmed.right(3).toUpper();
    OldFormat format;
    if (kind == QLatin1String("DAT"))
        format = OldFormat::Dat;
    else if (kind == QLatin1String("TPS"))
        format = OldFormat::Tps;
    else
        return refuse(QStringLiteral("not a version 1.0 card file: the name must end in .dat or .tps"));
    setOldCardFilePath(format, trimmed);
    QString reason;
    if (OldCardFile::probePath(format, oldCardFilePath(format), &reason))
        return refuse(reason);
    return format;
}

OldCardFileConversion::OldCardFileConversion(ThreadFiles &target, OldCardFiles &sources, OldFormat format)
    : m_target(target), m_sources(sources), m_format(format)
{
}

OldCardFileConversion::~OldCardFileConversion()
{
    if (m_opened)
        m_sources.relations(m_format).close();
}

Level OldCardFileConversion::open()
{
    const Level opened = m_sources.relations(m_format).open();
    if (opened != Level::Benign)
        return opened;
    m_opened = true;
    OldCardFile &file = m_sources.file(m_format);
    m_tally.toProcess = file.recordCount();
    file.setOrder(OldCardFile::NameKey, SeekFrom::Start);
    m_phase = Phase::Named;
    return Level::Benign;
}

bool OldCardFileConversion::readNext(OldCardRecord &record)
{
    OldCardFile &file = m_sources.file(m_format);
    while (m_phase != Phase::Done) {
        if (file.next() == Level::Benign) {
            record = file.buffer();
            return true;
        }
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
    if (!m_opened || m_stopped || m_phase == Phase::Done)
        return false;
    auto &connection = m_target.connection();
    if (const DriverError error = connection.begin())
        return stop(error.errorText());
    // The batch's transaction holds the file, so nobody else takes a number meanwhile: the file
    // is asked for its last numbers once, and the batch numbers on from them.
    m_nextCardId = m_target.card().lastNumber() + 1;
    m_nextPhoneId = m_target.phone().lastNumber() + 1;
    if (m_nextCardId <= 0 || m_nextPhoneId <= 0) { // reported
        connection.rollback();
        m_stopped = true;
        return false;
    }
    const Tally before = m_tally;
    OldCardRecord old;
    for (int done = 0; done < count && readNext(old); ++done) {
        ++m_tally.processed;
        convertRecord(old);
    }
    if (const DriverError error = connection.commit()) {
        // Nothing of this batch is in the file: it counts as not reached.
        m_tally = before;
        return stop(error.errorText());
    }
    return m_phase != Phase::Done;
}

bool OldCardFileConversion::stop(const QString &errorText)
{
    m_stopped = true;
    ErrorReporter::instance().report(MessageId::TransactionCancelled,
                                     MessageArgs{m_target.card().displayName(), errorText, {}, {}});
    return false;
}

void OldCardFileConversion::convertRecord(const OldCardRecord &old)
{
    if (m_phase == Phase::Nameless && isBlankOldCard(old)) {
        ++m_tally.skipped;
        return;
    }
    if (addCard(convertOldCard(old, m_format)))
        ++m_tally.converted;
    else
        ++m_tally.failed;
}

bool OldCardFileConversion::addCard(const ConvertedCard &converted)
{
    CardFile &card = m_target.card();
    const QString name = cardNameOf(converted.card);
    // Numbered and added in one write: a card primed first and written over costs two.
    card.buffer() = converted.card;
    bool complete = addNumbered(card, card.buffer().cardId, m_nextCardId) == Level::Benign;
    if (!complete) {
        tell(QStringLiteral("Error while inserting:") + name);
        // A blank card takes the phones, as the primed card would have kept them.
        card.clearBuffer();
        if (addNumbered(card, card.buffer().cardId, m_nextCardId) != Level::Benign)
            return false;
    }
    const qint32 cardId = card.buffer().cardId;
    // What the file holds: the browse lists a card by its name, or else by its contact.
    if (isBlank(card.buffer().name)) {
        ++m_tally.nameless;
        if (isBlank(card.buffer().contact))
            ++m_tally.unlisted;
    }

    PhoneFile &phone = m_target.phone();
    for (const ConvertedPhone &entry : converted.phones) {
        phone.clearBuffer();
        PhoneRecord &record = phone.buffer();
        record.cardId = cardId;
        record.phone = entry.phone;
        record.phoneType = entry.phoneType;
        if (addNumbered(phone, record.phoneId, m_nextPhoneId) == Level::Benign) {
            ++m_tally.phones;
            continue;
        }
        complete = false;
        if (!entry.fax)
            tell(QStringLiteral("Error while inserting ") + name + QStringLiteral(" Phone: ") + entry.phone);
    }
    return complete;
}

Level OldCardFileConversion::addNumbered(TableFile &file, qint32 &number, qint64 &next)
{
    if (next > std::numeric_limits<qint32>::max())
        return file.insert(); // tells that the numbers have run out
    number = qint32(next);
    const Level added = file.insertAsNumbered();
    if (added == Level::Benign)
        ++next;
    return added;
}

QString OldCardFileConversion::endMessage() const
{
    const Tally &t = m_tally;
    const qint64 notReached = t.toProcess - t.processed;
    if (t.failed == 0 && t.nameless == 0 && !(m_stopped && notReached > 0))
        return {};
    QStringList lines;
    lines << (t.toProcess == 1 ? QStringLiteral("%1 of the 1 old card was converted.").arg(t.converted)
                                : QStringLiteral("%1 of the %2 old cards %3 converted.").arg(t.converted).arg(t.toProcess).arg(t.converted == 1 ? QLatin1String("was") : QLatin1String("were")));
    if (t.failed > 0)
        lines << QStringLiteral("%1 could not be converted completely; the messages before this one say why.")
                     .arg(t.failed);
    if (m_stopped && notReached > 0)
        lines << QStringLiteral("The conversion stopped early: %1 not converted.").arg(notReached == 1 ? QStringLiteral("1 old card was") : QStringLiteral("%1 old cards were").arg(notReached));
    if (t.nameless > 0)
        lines << (t.nameless == 1 ? QStringLiteral("1 card has no name; with a contact person it is listed by contact.")
                              : QStringLiteral("%1 cards have no name; those with a contact person are listed by contact.").arg(t.nameless));
    if (t.unlisted > 0)
        lines << (t.unlisted == 1 ? QStringLiteral("1 of them has no contact person either: it is in the file, but no tab "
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
