#pragma once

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
