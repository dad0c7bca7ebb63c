#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_drag_data.h"

#include <vector>

/** Drags from outside into a browser. UI thread. */
class CefDragHandler : public virtual CefBase {
public:
    using DragOperationsMask = cef_drag_operations_mask_t;

    /** Something is dragged into the browser; return true to refuse the drop. */
    virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                             DragOperationsMask mask) {
        return false;
    }
    virtual void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                           const std::vector<CefDraggableRegion>& regions) {}
};

#pragma GCC diagnostic pop
