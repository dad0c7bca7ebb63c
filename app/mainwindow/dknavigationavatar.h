#pragma once

#include "idkcoreuserinfolistener.h"

#include <memory>

class DkMaskLabel;

namespace DkCore {
class DkQNetCacheExt;
class IDkAccountService;
} // namespace DkCore

/**
 * The user's picture in the tab strip: it follows the account's user information, downloads
 * the picture through DkQNetCacheExt, reads the file on Qt's thread pool and shows it in the
 * strip's head label. The cache belongs to this object, so a picture that arrives after the
 * strip has gone reaches nobody.
 */
class DkNavigationAvatar final : public DkCore::IDkCoreUserInfoListener {
public:
    /** account may be null: no picture is ever loaded. */
    DkNavigationAvatar(DkCore::IDkAccountService* account, DkMaskLabel* head);
    ~DkNavigationAvatar() override;
    DkNavigationAvatar(const DkNavigationAvatar&) = delete;
    DkNavigationAvatar& operator=(const DkNavigationAvatar&) = delete;

    /** Asks for the picture the account names now, if it names one. */
    void load();

    // IDkCoreUserInfoListener
    void onUserInfoRefreshed(const DkCore::DkUserInfoResult& result) override;

private:
    DkCore::IDkAccountService* m_account;
    DkMaskLabel* m_head;
    std::unique_ptr<DkCore::DkQNetCacheExt> m_cache;
};
