#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace norva {

// A window's placement as the settings file keeps it, in dialog units.
struct Placement {
    bool maximized = false;
    bool minimized = false;
    std::optional<int> x;
    std::optional<int> y;
    std::optional<int> width;
    std::optional<int> height;

    bool operator==(const Placement &) const = default;
};

// The settings file NORVAPBK.INI: single keys by section, and window placement by procedure
// name. Missing sections and keys read as empty. A file that cannot be written is ignored:
// nothing is reported and the program goes on with what it read. So is a name that is no
// regular file (a device, a pipe, a dangling link); a link to a regular file is written through.
class SettingsManager {
public:
    static constexpr const char *FileName = "NORVAPBK.INI";

    // $NORVAPBK_CONFIG_DIR, else $XDG_CONFIG_HOME, else ~/.config.
    static QString defaultFolder();
    static QString defaultPath();
    // Location= of the [Data] section of the settings file at path: the store to open when
    // neither --data nor NORVAPBK_DATA names one. Never a password: that is libpq's to find.
    static QString storeLocation(const QString &path = defaultPath());

    explicit SettingsManager(const QString &path);
    ~SettingsManager();
    SettingsManager(const SettingsManager &) = delete;
    SettingsManager &operator=(const SettingsManager &) = delete;

    // The process-wide settings manager: start() reads its bookkeeping entry, shutdown() writes
    // it back. instance() is nullptr outside that span, and windows then keep no placement.
    static SettingsManager *start(const QString &path = defaultPath());
    static void shutdown();
    static SettingsManager *instance();

    QString path() const { return m_path; }

    QString fetch(const QString &section, const QString &key) const;
    void update(const QString &section, const QString &key, const QString &value);
    void remove(const QString &section, const QString &key);

    // Maximize and Minimize are always written; a coordinate that is not given is deleted.
    void savePlacement(const QString &procedure, const Placement &placement);
    // Nothing unless Maximize reads "Yes" or "No"; a number that does not read as one is missing.
    std::optional<Placement> loadPlacement(const QString &procedure) const;

    // The count of sections holding stored lists, as read at start.
    int sectorsAtStart() const { return m_sectorsAtStart; }

private:
    void readBookkeeping();
    void writeBookkeeping();
    // The file, or nullptr while it is no regular file.
    QSettings *settings() const;

    QString m_path;
    mutable std::unique_ptr<QSettings> m_settings;
    int m_sectorsAtStart = 0;
};

} // namespace norva
