#pragma once

namespace DkAllCommon {

/** The client's release ("1.5"), fixed at build time; the same in every library. */
const char* getClientVersion();

/** The distribution channel of this build ("12070"), fixed at build time. */
const char* getChannelId();

} // namespace DkAllCommon
