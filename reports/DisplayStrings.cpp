#include "DisplayStrings.h"

#include "shell/SettingsManager.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace norva {

namespace {

constexpr int TextCapacity = 63;
constexpr int PartialTextCapacity = 127;

// The text after "key=" in the section, as written. QSettings splits a value with commas into
// a list and trims its parts; the profile functions hand the line over as it stands.
QString rawValue(const QString &path, const QString &section, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
        else if (inSection && line.section(QLatin1Char('='), 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1);
    }
    return {};
}

QString readText(const QSettings &settings, const QString &key, const QString &fallback, int capacity)
{
    const QString path = QStringLiteral("%1/%2").arg(QLatin1String(DisplayStrings::Section), key);
    if (!settings.contains(path))
        return fallback;
    const QVariant value = settings.value(path);
    const QString text = value.typeId() == QMetaType::QStringList
        ? rawValue(settings.fileName(), QLatin1String(DisplayStrings::Section), key)
        : value.toString();
    return text.left(capacity);
}

} // namespace

QString DisplayStrings::path()
{
    return QDir(SettingsManager::defaultFolder()).filePath(QString::fromLatin1(FileName));
}

DisplayStrings DisplayStrings::load()
{
    DisplayStrings s;
    const QSettings settings(path(), QSettings::IniFormat);
    auto read = [&](const char *key, QString &text, int capacity = TextCapacity) {
        text = readText(settings, QLatin1String(key), text, capacity);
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
    const QSettings settings(DisplayStrings::path(), QSettings::IniFormat);
    const QString section = QStringLiteral("PreviewPlacement/");
    p.activate = settings.value(section + QStringLiteral("Activate")).toString().trimmed().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    bool ok[4] = {};
    p.x = settings.value(section + QStringLiteral("Xpos")).toInt(&ok[0]);
    p.y = settings.value(section + QStringLiteral("Ypos")).toInt(&ok[1]);
    p.width = settings.value(section + QStringLiteral("Width")).toInt(&ok[2]);
    p.height = settings.value(section + QStringLiteral("Height")).toInt(&ok[3]);
    p.activate = p.activate && ok[0] && ok[1] && ok[2] && ok[3] && p.width > 0 && p.height > 0;
    return p;
}

} // namespace norva
