/*
 * Reads the report run's display texts and the previewer's placement from an INI-style file in the
 * settings folder. ProfileFile parses the whole file once at construction into a hash keyed by
 * case-folded section and key. DisplayStrings::load and PreviewPlacement::load each build their
 * own ProfileFile, look up their keys, and keep the struct's default wherever a key is absent.
 */
#include "DisplayStrings.h"

#include "shell/SettingsManager.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <optional>

namespace norva {

namespace {

// Texts read from the file are cut to this many characters; only the partial-preview text is
// allowed PartialTextCapacity.
constexpr int TextCapacity = 63;
constexpr int PartialTextCapacity = 127;

// The file read as Windows reads a profile file: sections and keys without regard to case, the
// first of each counting; blanks around a key and its value dropped; the value runs to the end
// of its line, and loses its quotes only when they enclose all of it; a line is a comment only
// when it starts with ";".
class ProfileFile {
public:
    explicit ProfileFile(const QString &path)
    {
        QFile file(path);
        // A missing or unreadable file leaves the hash empty, so every lookup answers nullopt and
        // the callers keep their defaults.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        QString section;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                const qsizetype end = line.indexOf(QLatin1Char(']'));
                // A header without "]" takes the rest of the line as its name, so "[Abc" gives
                // section "abc". Folding makes later lookups ignore case.
                section = (end > 0 ? line.mid(1, end - 1) : line.mid(1)).trimmed().toCaseFolded();
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // Lines without "=", or starting with it and so having no key, are skipped.
            if (equals <= 0)
                continue;
            // Key lines before any header fall under the empty section.
            const QString key = section + QLatin1Char('\n') + line.left(equals).trimmed().toCaseFolded();
            // The first occurrence wins, so a key repeated later in the same section is ignored.
            if (m_values.contains(key))
                continue;
            QString value = line.mid(equals + 1).trimmed();
            // Quotes go only when both ends carry the same mark: a value in double quotes loses
            // them, while one opening with a double quote and closing with a single quote keeps
            // both.
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            m_values.insert(key, value);
        }
    }

    std::optional<QString> value(const QString &section, const QString &key) const
    {
        const auto it = m_values.constFind(section.toCaseFolded() + QLatin1Char('\n') + key.toCaseFolded());
        if (it == m_values.cend())
            return std::nullopt;
        return *it;
    }

private:
    QHash<QString, QString> m_values; // "section\nkey", case-folded
};

} // namespace

QString DisplayStrings::path()
{
    return QDir(SettingsManager::defaultFolder()).filePath(QString::fromLatin1(FileName));
}

DisplayStrings DisplayStrings::load()
{
    DisplayStrings s;
    const ProfileFile profile(path());
    // An absent key keeps the member's default, while a key present with an empty value replaces
    // the default with empty text.
    auto read = [&](const char *key, QString &text, int capacity = TextCapacity) {
        if (const std::optional<QString> value = profile.value(QLatin1String(Section), QLatin1String(key)))
            text = value->left(capacity);
    };
    read("ProgWinTitlePrvw", s.progressTitle);
    read("ProgWinPctText", s.percentText);
    read("ProgWinUsrText", s.userText);
    read("CancelAreYouSureTitle", s.cancelTitle);
    read("CancelAreYouSureText", s.cancelText);
    read("CancelPrvwPartialTitle", s.partialTitle);
    read("CancelPrvwPartialText", s.partialText, PartialTextCapacity);
    read("NothingToPrvwTitle", s.nothingTitle);
    read("NothingToPrvwText", s.nothingText);
    read("ButtonYesNo", s.yesNo);
    read("ButtonYesNoIgnore", s.yesNoIgnore);
    read("ButtonOk", s.ok);
    read("PreviewWindowTitle", s.previewTitle);
    return s;
}

PreviewPlacement PreviewPlacement::load()
{
    PreviewPlacement p;
    const ProfileFile profile(DisplayStrings::path());
    const QString section = QStringLiteral("PreviewPlacement");
    auto text = [&](const char *key) { return profile.value(section, QLatin1String(key)).value_or(QString()); };
    // Any case of YES counts here, but the placement is kept active only if the checks below also
    // pass.
    p.activate = text("Activate").compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    bool ok[4] = {};
    p.x = text("Xpos").toInt(&ok[0]);
    p.y = text("Ypos").toInt(&ok[1]);
    p.width = text("Width").toInt(&ok[2]);
    p.height = text("Height").toInt(&ok[3]);
    // All four numbers must parse and both sizes must be positive: Activate=yes with Width=0 gives
    // activate false, though x, y and the sizes still hold what was parsed.
    p.activate = p.activate && ok[0] && ok[1] && ok[2] && ok[3] && p.width > 0 && p.height > 0;
    return p;
}

} // namespace norva
