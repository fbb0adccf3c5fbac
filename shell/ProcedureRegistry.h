#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace norva {

class LogicalThread;

// Procedure names, also the section names of their windows in the settings file.
namespace procedures {
inline constexpr char Main[] = "Main";
inline constexpr char BrowsePhonebook[] = "BrowsePhonebook";
inline constexpr char PrintCardInfo[] = "PrintCardInfo";
inline constexpr char PrintPhoneList[] = "PrintPhoneList";
inline constexpr char Convertv1Data[] = "Convertv1Data";
inline constexpr char AboutPhonebook[] = "AboutPhonebook";
inline constexpr char Splash[] = "Splash";
inline constexpr char ImportCards[] = "ImportCards";
inline constexpr char ExportCards[] = "ExportCards";
} // namespace procedures

// Procedures by name. The main routine registers them, so the shell never links the windows
// that other folders provide.
class ProcedureRegistry {
public:
    // Runs on the new thread; opens the procedure's window (or leaves none, and the thread ends).
    using Start = std::function<void(LogicalThread &)>;

    static ProcedureRegistry &instance();

    void add(const QString &name, Start start);
    void remove(const QString &name);
    bool contains(const QString &name) const { return m_starts.contains(name); }
    Start find(const QString &name) const { return m_starts.value(name); }

private:
    QHash<QString, Start> m_starts;
};

} // namespace norva
