#pragma once

namespace DkCore {
class IDkAccountService;
}

/** DkCore's account service while DkCore runs, else null. The strip and the menus take
 *  theirs from here unless they are handed one. */
DkCore::IDkAccountService* currentAccountService();
