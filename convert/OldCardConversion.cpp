/*
 * Turns a version 1.0 card record into a new CardRecord plus its phone entries. Text fields lose
 * trailing blanks, DAT notes are cut into 60-character lines, and each extension is either
 * appended to its number or taken as the number's type. isBlankOldCard decides whether a record
 * holds anything worth keeping.
 */
#include "OldCardConversion.h"

#include <QRegularExpression>

namespace norva {

namespace {

constexpr int NoteLineLength = 60;

// Only trailing spaces go; leading blanks, tabs and NULs stay.
QString withoutTrailingBlanks(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    text.truncate(n);
    return text;
}

// What the old program took for a number: an optional sign, digits, at most one point.
bool isNumber(const QString &text)
{
    // Matches "12", "12.", ".5" and "-3.25"; rejects ".", "1.2.3" and anything with blanks.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return number.match(text).hasMatch();
}

} // namespace

QString reflowDatNote(const QString &note)
{
    // Example: a 130-character note with no NUL and no trailing blanks gives lines at 0, 60 and
    // 120, the last one 10 characters long.
    QString text = note.left(OldCardRecord::NotesCapacity);
    const qsizetype nul = text.indexOf(QChar(0));
    // A NUL ends the note there; without one, trailing blanks are dropped so no blank lines are
    // added at the end.
    text = nul >= 0 ? text.left(nul) : withoutTrailingBlanks(text);
    QStringList lines;
    for (qsizetype at = 0; at < text.size(); at += NoteLineLength)
        lines << withoutTrailingBlanks(text.mid(at, NoteLineLength));
    return lines.join(QStringLiteral("\r\n"));
}

std::optional<ConvertedPhone> buildPhone(const QString &number, const QString &extension)
{
    ConvertedPhone entry;
    entry.phone = withoutTrailingBlanks(number);
    if (isBlank(entry.phone))
        return std::nullopt;
    const QString ext = extension.trimmed();
    if (ext.isEmpty())
        return entry;
    // "12" gives "555-1234 x12"; "Home" becomes the phone type; "x12" or "X12" is appended as it
    // stands after a blank. front() is safe because ext is not empty here.
    if (isNumber(ext))
        entry.phone += QStringLiteral(" x") + ext;
    else if (ext.front().toLower() != u'x')
        entry.phoneType = ext;
    else
        entry.phone += u' ' + ext;
    return entry;
}

ConvertedCard convertOldCard(const OldCardRecord &old, OldFormat format)
{
    ConvertedCard converted;
    CardRecord &card = converted.card;
    card.name = withoutTrailingBlanks(old.name);
    card.address = withoutTrailingBlanks(old.address);
    card.address2 = withoutTrailingBlanks(old.address2);
    card.address3 = withoutTrailingBlanks(old.address3);
    card.contact = withoutTrailingBlanks(old.contact);
    // Only DAT notes are reflowed; TopSpeed notes are kept as stored.
    card.notes = format == OldFormat::Dat ? reflowDatNote(old.notes) : old.notes;

    // Phones are added in the fixed order first, second, fax, and a blank number adds nothing.
    if (auto first = buildPhone(old.phone, old.ext))
        converted.phones << *first;
    if (auto second = buildPhone(old.phone2, old.ext2))
        converted.phones << *second;
    const QString fax = withoutTrailingBlanks(old.fax);
    if (!isBlank(fax))
        converted.phones << ConvertedPhone{fax, QStringLiteral("FAX"), true};
    return converted;
}

bool isBlankOldCard(const OldCardRecord &old)
{
    // Each of the ten text fields must be blank; the note is checked separately because it may
    // hold NULs.
    for (const QString *field : {&old.name, &old.address, &old.address2, &old.address3, &old.phone, &old.ext,
                                 &old.phone2, &old.ext2, &old.fax, &old.contact}) {
        if (!isBlank(*field))
            return false;
    }
    // A note of NULs or blanks keeps nothing either.
    for (QChar c : old.notes) {
        if (c != u' ' && c != QChar(0))
            return false;
    }
    return true;
}

} // namespace norva
