/*
 * Runs the startup offer of the earlier program's phone book: when the folder has one, it opens a
 * cancellable progress window, gives offerOldPhoneBook its step and close, and records the folder
 * after a No or an unreadable file so later starts pass it as declined.
 */
#include "OldPhoneBookOffer.h"

#include "ImportProgress.h"
#include "StartupImport.h"
#include "shell/SettingsManager.h"

namespace norva {

namespace {

const QString Section = QStringLiteral("OldPhoneBook");
const QString DeclinedKey = QStringLiteral("DeclinedFolders"); // one folder a line

QStringList declinedFolders()
{
    SettingsManager *settings = SettingsManager::instance();
    return settings ? settings->fetch(Section, DeclinedKey).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

} // namespace

void offerOldPhoneBookAtStart(const QString &folder)
{
    // Nearly every start has nothing to offer: no window is built for it then.
    if (oldPhoneBookToOffer(folder).isEmpty())
        return;
    ImportProgress progress(QStringLiteral("Earlier Phone Book"),
                            QStringLiteral("Importing the phone book of the earlier program..."));
    const StartupImport result =
        offerOldPhoneBook(folder, declinedFolders().contains(folder), progress.step(), [&] { progress.close(); });
    // The list is fetched again rather than reused, and the folder is added only on Declined or
    // Unreadable; after a cancel or a failure it is offered again at the next start.
    if ((result == StartupImport::Declined || result == StartupImport::Unreadable) && SettingsManager::instance())
        SettingsManager::instance()->update(Section, DeclinedKey, (declinedFolders() << folder).join(u'\n'));
}

} // namespace norva
