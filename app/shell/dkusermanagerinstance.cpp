// The process's user manager, wired to the window manager, the tabs and the browser
// runtime. Kept apart from the manager's rules so that they build without the windows.
#include "dkcefloader.h"
#include "dkcoreloader.h"
#include "dkdocumentopener.h"
#include "dkmultiwindowsmanager.h"
#include "dksessionrestore.h"
#include "dkusermanager.h"
#include "dkwindowmanager.h"
#include "icef.h"
#include "idkcoreserver.h"

DkUserManager& DkUserManager::instance() {
    static DkUserManager manager(
        [] {
            DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer();
            return core ? &core->account() : nullptr;
        },
        Actions{
            [](const QString& sessionId) {
                if (DkCef::ICef* cef = DkCefLoader::instance().cef())
                    cef->setSessionCookie(sessionId);
            },
            [] { DkWindowManager::instance().switchToMainWindow(); },
            [] { DkWindowManager::instance().switchToLoginWindow(); },
            [] { DkMultiWindowsManager::instance()->showExpireTip(); },
            [] { DkMultiWindowsManager::instance()->setMultiWindows(nullptr); },
            [](const QString& userId, bool restoreStored) {
                DkSessionRestore::instance().restore(userId, restoreStored);
                // A document link given at start-up or while signed out opens over them.
                DkDocumentOpener::instance().signedIn();
            },
            [] { DkSessionRestore::instance().clear(); },
            [] { DkSessionRestore::instance().suspend(); },
        });
    return manager;
}
