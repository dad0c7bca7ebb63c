#include "dkaccountaccess.h"

#include "dkcoreloader.h"
#include "idkcoreserver.h"

DkCore::IDkAccountService* currentAccountService() {
    DkCore::IDkCoreServer* server = DkCore::DkCoreLoader::instance().getDkCoreServer();
    return server ? &server->account() : nullptr;
}
