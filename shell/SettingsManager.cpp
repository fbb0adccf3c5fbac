#include "SettingsManager.h"
#include "data/FileTarget.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace norva {

namespace {

const QString BookkeepingSection = QStringLiteral("__Dont_Touch_Me__");
const QString SectorsKey = QStringLiteral("Sectors");

std::unique_ptr<SettingsManager> g_instance;

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

std::optional<int> readNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The text stored under path: an unquoted comma makes QSettings read a list, and the file
// holds plain text.
std::optional<QString> storedText(const QSettings &file, const QString &path)
{
    if (!file.contains(path))
        return std::nullopt;
    const QVariant value = file.value(path);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Sets (or, for none, removes) the value unless the file holds it already, and says whether it
// did: writing the file costs two flushes to the disk, which a slow disk makes a wait at the
// program's end, so what has not changed is not written.
bool put(QSettings &file, const QString &path, const std::optional<QString> &value)
{
    if (storedText(file, path) == value)
        return false;
    if (value)
        file.setValue(path, *value);
    else
        file.remove(path);
    return true;
}

} // namespace

QString SettingsManager::defaultFolder()
{
    const QString override = qEnvironmentVariable("NORVAPBK_CONFIG_DIR");
    if (!override.isEmpty())
        return override;
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString SettingsManager::defaultPath()
{
    return QDir(defaultFolder()).filePath(QString::fromLatin1(FileName));
}

QString SettingsManager::storeLocation(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    const QSettings file(path, QSettings::IniFormat);
    return storedText(file, QStringLiteral("Data/Location")).value_or(QString()).trimmed();
}

SettingsManager::SettingsManager(const QString &path) : m_path(path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (isRegularOrAbsent(path))
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QSettings *SettingsManager::settings() const
{
    // Looked at before every read and write: a file that has become a device, a pipe or a
    // dangling link meanwhile is left alone for the rest of the run. Every change is synced at
    // once, so dropping the settings here writes nothing.
    if (m_settings && !isRegularOrAbsent(m_path))
        m_settings.reset();
    return m_settings.get();
}

SettingsManager::~SettingsManager() = default;

SettingsManager *SettingsManager::start(const QString &path)
{
    g_instance.reset();
    g_instance = std::make_unique<SettingsManager>(path);
    g_instance->readBookkeeping();
    return g_instance.get();
}

void SettingsManager::shutdown()
{
    if (!g_instance)
        return;
    g_instance->writeBookkeeping();
    g_instance.reset();
}

SettingsManager *SettingsManager::instance()
{
    return g_instance.get();
}

QString SettingsManager::fetch(const QString &section, const QString &key) const
{
    QSettings *file = settings();
    if (!file)
        return {};
    // Another copy of the program may have written the file since: read it afresh.
    file->sync();
    return storedText(*file, keyPath(section, key)).value_or(QString());
}

void SettingsManager::update(const QString &section, const QString &key, const QString &value)
{
    if (QSettings *file = settings()) {
        file->sync();
        if (put(*file, keyPath(section, key), value))
            file->sync();
    }
}

void SettingsManager::remove(const QString &section, const QString &key)
{
    if (QSettings *file = settings()) {
        file->sync();
        if (put(*file, keyPath(section, key), std::nullopt))
            file->sync();
    }
}

void SettingsManager::savePlacement(const QString &procedure, const Placement &placement)
{
    QSettings *file = settings();
    if (!file)
        return;
    const auto yesNo = [](bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); };
    const auto number = [](const std::optional<int> &value) {
        return value ? std::optional<QString>(QString::number(*value)) : std::nullopt;
    };
    const auto path = [&procedure](const char *key) { return keyPath(procedure, QString::fromLatin1(key)); };
    file->sync();
    bool changed = put(*file, path("Maximize"), yesNo(placement.maximized));
    changed |= put(*file, path("Minimize"), yesNo(placement.minimized));
    changed |= put(*file, path("XPos"), number(placement.x));
    changed |= put(*file, path("YPos"), number(placement.y));
    changed |= put(*file, path("Width"), number(placement.width));
    changed |= put(*file, path("Height"), number(placement.height));
    if (changed)
        file->sync();
}

std::optional<Placement> SettingsManager::loadPlacement(const QString &procedure) const
{
    const QString maximize = fetch(procedure, QStringLiteral("Maximize"));
    if (maximize != QLatin1String("Yes") && maximize != QLatin1String("No"))
        return std::nullopt;
    Placement placement;
    placement.maximized = maximize == QLatin1String("Yes");
    placement.minimized = fetch(procedure, QStringLiteral("Minimize")) == QLatin1String("Yes");
    placement.x = readNumber(fetch(procedure, QStringLiteral("XPos")));
    placement.y = readNumber(fetch(procedure, QStringLiteral("YPos")));
    placement.width = readNumber(fetch(procedure, QStringLiteral("Width")));
    placement.height = readNumber(fetch(procedure, QStringLiteral("Height")));
    return placement;
}

void SettingsManager::readBookkeeping()
{
    m_sectorsAtStart = readNumber(fetch(BookkeepingSection, SectorsKey)).value_or(0);
}

void SettingsManager::writeBookkeeping()
{
    // No section of this program holds a stored list.
    update(BookkeepingSection, SectorsKey, QStringLiteral("0"));
}

} // namespace norva
