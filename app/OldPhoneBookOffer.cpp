/*
 * Offers the earlier program's phone book in the given folder at start-up, with a modal progress
 * dialog whose Cancel the step callback reports back to offerOldPhoneBook. Folders whose offer
 * ended Declined or Unreadable are remembered in the settings, one a line, and passed on as
 * already declined next time.
 */
#include "OldPhoneBookOffer.h"

#include "exchange/StartupImport.h"
#include "shell/SettingsManager.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace norva {

namespace {

const QString Section = QStringLiteral("OldPhoneBook");
const QString DeclinedKey = QStringLiteral("DeclinedFolders"); // one folder a line

QStringList declinedFolders()
{
    SettingsManager *settings = SettingsManager::instance();
    // Without a settings manager no folder counts as declined.
    return settings ? settings->fetch(Section, DeclinedKey).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

} // namespace

void offerOldPhoneBookAtStart(const QString &folder)
{
    QProgressDialog progress(QStringLiteral("Importing the phone book of the earlier program..."),
                             QStringLiteral("Cancel"), 0, 1);
    progress.setWindowTitle(QStringLiteral("Earlier Phone Book"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Neither auto setting is on, so reaching the maximum neither hides nor resets the dialog.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const auto step = [&](qsizetype done, qsizetype total) {
        progress.setMaximum(int(total));
        progress.setValue(int(done));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    const StartupImport result = offerOldPhoneBook(folder, declinedFolders().contains(folder), step);
    if ((result == StartupImport::Declined || result == StartupImport::Unreadable) && SettingsManager::instance())
        SettingsManager::instance()->update(Section, DeclinedKey, (declinedFolders() << folder).join(u'\n'));
}

} // namespace norva
