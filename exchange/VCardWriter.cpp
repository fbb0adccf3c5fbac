#include "VCardWriter.h"

#include <QStringList>

#include <algorithm>

namespace norva {

namespace {

// Text values: backslash, comma, semicolon and line breaks escaped.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u',' || c == u';') {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// Parameter values (RFC 6868): quoted, with ^ ^' ^n for caret, quote and line break.
QString parameter(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'^')
            out += QStringLiteral("^^");
        else if (c == u'"')
            out += QStringLiteral("^'");
        else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("^n");
        } else
            out += c;
    }
    return u'"' + out + u'"';
}

// A content line folded at 75 octets, never inside a UTF-8 sequence.
void addLine(QByteArray &out, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype at = 0, width = 75;
    while (bytes.size() - at > width) {
        qsizetype cut = at + width;
        while (cut > at && (quint8(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(bytes.constData() + at, cut - at);
        out += "\r\n ";
        at = cut;
        width = 74; // the leading blank counts
    }
    out.append(bytes.constData() + at, bytes.size() - at);
    out += "\r\n";
}

struct TypeWord {
    const char *vcard;
    QString word; // how it reads back; shared, not made again for every phone read
    QStringList synonyms;
};

const std::vector<TypeWord> &typeWords()
{
    static const std::vector<TypeWord> words{
        {"home", QStringLiteral("HOME"), {QStringLiteral("home"), QStringLiteral("house"), QStringLiteral("private")}},
        {"work",
         QStringLiteral("WORK"),
         {QStringLiteral("work"), QStringLiteral("office"), QStringLiteral("business"), QStringLiteral("bus")}},
        {"cell",
         QStringLiteral("CELL"),
         {QStringLiteral("cell"), QStringLiteral("mobile"), QStringLiteral("cellular"), QStringLiteral("cel"),
          QStringLiteral("handy")}},
        {"fax", QStringLiteral("FAX"), {QStringLiteral("fax"), QStringLiteral("telefax")}},
        {"voice", QStringLiteral("VOICE"), {QStringLiteral("voice"), QStringLiteral("phone"), QStringLiteral("tel")}},
        {"pager", QStringLiteral("PAGER"), {QStringLiteral("pager"), QStringLiteral("beeper")}},
        {"text", QStringLiteral("TEXT"), {QStringLiteral("text"), QStringLiteral("sms")}},
        {"video", QStringLiteral("VIDEO"), {QStringLiteral("video")}},
    };
    return words;
}

} // namespace

QString vCardPhoneType(const QString &phoneType)
{
    const QString key = phoneType.trimmed().toLower();
    for (const TypeWord &w : typeWords()) {
        if (w.synonyms.contains(key))
            return QLatin1String(w.vcard);
    }
    return {};
}

QString phoneTypeOfVCard(const QString &vCardType)
{
    const QString key = vCardType.trimmed().toLower();
    for (const TypeWord &w : typeWords()) {
        if (key == QLatin1String(w.vcard))
            return w.word;
    }
    return {};
}

QByteArray vCardOf(const ExchangeCard &card)
{
    const CardRecord &c = card.card;
    QByteArray out;
    out.reserve(512);
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    // FN is required; a card without a name is known by its contact.
    addLine(out, QStringLiteral("FN:") + escaped(c.name.isEmpty() ? c.contact : c.name));
    addLine(out, QStringLiteral("ORG:") + escaped(c.name));
    if (!c.contact.isEmpty()) {
        if (c.contact != c.name && !c.name.isEmpty())
            addLine(out, QStringLiteral("FN:") + escaped(c.contact));
        addLine(out, QStringLiteral("N:") + escaped(c.contact) + QStringLiteral(";;;;"));
    }
    const QStringList lines{c.address, c.address2, c.address3};
    if (!c.address.isEmpty() || !c.address2.isEmpty() || !c.address3.isEmpty()) {
        addLine(out,
                QStringLiteral("ADR;LABEL=%1:;;%2;%3;%4;;")
                    .arg(parameter(lines.join(u'\n')), escaped(c.address), escaped(c.address2), escaped(c.address3)));
    }
    // The lines an import put into Notes go back out as the properties they came from.
    static const QList<std::pair<QString, QString>> properties{{QStringLiteral("E-mail"), QStringLiteral("EMAIL")},
                                                               {QStringLiteral("Web"), QStringLiteral("URL")},
                                                               {QStringLiteral("Birthday"), QStringLiteral("BDAY")},
                                                               {QStringLiteral("Title"), QStringLiteral("TITLE")}};
    QStringList notes, moved;
    for (const QString &line : c.notes.split(QStringLiteral("\r\n"))) {
        QString label, value;
        const auto property = std::find_if(properties.begin(), properties.end(), [&](const auto &p) {
            return notesValue(line, label, value) && p.first == label;
        });
        if (property != properties.end())
            moved << property->second + u':' + escaped(value);
        else
            notes << line;
    }
    const QString rest = notes.join(QStringLiteral("\r\n"));
    if (!rest.isEmpty())
        addLine(out, QStringLiteral("NOTE:") + escaped(rest));
    for (const QString &line : moved)
        addLine(out, line);
    int pref = 0;
    for (const PhoneRecord &p : card.phones) {
        QString line = QStringLiteral("TEL;VALUE=text");
        const QString type = vCardPhoneType(p.phoneType);
        if (!type.isEmpty())
            line += QStringLiteral(";TYPE=") + type;
        if (!p.phoneType.isEmpty() && phoneTypeOfVCard(type) != p.phoneType)
            line += QStringLiteral(";X-NORVA-TYPE=") + parameter(p.phoneType);
        if (pref < 100)
            line += QStringLiteral(";PREF=%1").arg(++pref);
        if (!p.priority.trimmed().isEmpty())
            line += QStringLiteral(";X-NORVA-PRIORITY=") + parameter(p.priority);
        addLine(out, line + u':' + escaped(p.phone));
    }
    out += "END:VCARD\r\n";
    return out;
}

} // namespace norva
