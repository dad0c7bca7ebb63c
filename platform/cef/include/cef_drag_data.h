#pragma once

#include "cef_base.h"

#include <vector>

/** What is being dragged into a browser. */
class CefDragData : public virtual CefBase {
public:
    virtual bool IsReadOnly() = 0;
    virtual bool IsLink() = 0;
    virtual bool IsFragment() = 0;
    virtual bool IsFile() = 0;
    virtual CefString GetLinkURL() = 0;
    virtual CefString GetLinkTitle() = 0;
    virtual CefString GetFragmentText() = 0;
    virtual CefString GetFragmentHtml() = 0;
    /** The first dragged file's name (its base name), empty when no file is dragged. */
    virtual CefString GetFileName() = 0;
    /** The full local paths of the dragged files, in drag order; false when there are none. */
    virtual bool GetFileNames(std::vector<CefString>& names) = 0;
};
