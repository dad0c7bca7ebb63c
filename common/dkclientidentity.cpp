#include "dkclientidentity.h"

#include "dkbuildsettings.h"

namespace DkAllCommon {

const char* getClientVersion() {
    return DK_CLIENT_VERSION;
}

const char* getChannelId() {
    return DK_CHANNEL_ID;
}

} // namespace DkAllCommon
