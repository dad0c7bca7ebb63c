#include "dknavigationavatar.h"

#include "dkmasklabel.h"
#include "dkqnetcacheext.h"
#include "dkqnetcacheextradata.h"
#include "dkuserinfo.h"
#include "idkaccountservice.h"

#include <QImageReader>
#include <QPixmap>

namespace {

using AvatarData = DkCore::DkQNetCacheExtraData<QPixmap>;

// Runs on the thread pool: reads the downloaded file and touches no widget.
std::shared_ptr<DkCore::IDkQNetCacheData> readAvatar(const DkCore::DkQNetCacheInfo& info) {
    QImageReader reader(info.localPath);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::make_shared<AvatarData>(false, QPixmap());
    QPixmap picture = QPixmap::fromImage(image);
    return std::make_shared<AvatarData>(!picture.isNull(), std::move(picture));
}

} // namespace

DkNavigationAvatar::DkNavigationAvatar(DkCore::IDkAccountService* account, DkMaskLabel* head)
    : m_account(account)
    , m_head(head)
    , m_cache(std::make_unique<DkCore::DkQNetCacheExt>()) {
    if (m_account)
        m_account->addUserInfoListener(this);
    m_cache->setExtraWorkFunc(readAvatar);
    // Once this is gone no answer reaches it: the cache goes with it.
    m_cache->setDoneFunc([this] {
        const auto data = std::dynamic_pointer_cast<AvatarData>(m_cache->getExtraData());
        if (data && data->isValid() && !data->data().isNull())
            m_head->setPixmap(data->data());
    });
}

DkNavigationAvatar::~DkNavigationAvatar() {
    if (m_account)
        m_account->removeUserInfoListener(this);
    m_cache.reset();
}

void DkNavigationAvatar::onUserInfoRefreshed(const DkCore::DkUserInfoResult&) {
    load();
}

void DkNavigationAvatar::load() {
    DkCore::DkUserInfo info;
    if (!m_account || !m_account->userInfo(info) || info.avatarUrl.isEmpty())
        return;
    m_cache->load(info.avatarUrl, QString());
}
