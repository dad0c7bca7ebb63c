#pragma once

#include "cef_client.h"

namespace DkCef {

/** The client of the developer-tools window: every callback keeps the runtime's default. */
class TrivialClient final : public CefClient, public CefLifeSpanHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }

private:
    IMPLEMENT_REFCOUNTING(TrivialClient);
};

} // namespace DkCef
