#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_types.h"

/** Results of CefBrowserHost::Find. UI thread. */
class CefFindHandler : public virtual CefBase {
public:
    /**
     * The matches of the search `identifier` (counted up from 1 per browser): `count` in the
     * whole page, its frames included, and the active one's place among them (1-based, 0 when
     * there is none). The runtime reports each search once, with `finalUpdate` true;
     * `selectionRect` stays empty (the engine does not tell where the match is).
     */
    virtual void OnFindResult(CefRefPtr<CefBrowser> browser, int identifier, int count,
                              const CefRect& selectionRect, int activeMatchOrdinal, bool finalUpdate) {}
};

#pragma GCC diagnostic pop
