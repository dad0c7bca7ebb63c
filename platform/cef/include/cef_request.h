#pragma once

#include "cef_base.h"

#include <map>

/** A navigation or resource request. Requests handed to callbacks are read-only. */
class CefRequest : public virtual CefBase {
public:
    using HeaderMap = std::multimap<CefString, CefString>;
    using ResourceType = cef_resource_type_t;
    using TransitionType = cef_transition_type_t;

    static CefRefPtr<CefRequest> Create();

    virtual bool IsReadOnly() = 0;
    virtual CefString GetURL() = 0;
    virtual void SetURL(const CefString& url) = 0;
    virtual CefString GetMethod() = 0;
    virtual void SetMethod(const CefString& method) = 0;
    virtual void GetHeaderMap(HeaderMap& headerMap) = 0;
    virtual void SetHeaderMap(const HeaderMap& headerMap) = 0;
    virtual CefString GetFirstPartyForCookies() = 0;
    virtual void SetFirstPartyForCookies(const CefString& url) = 0;
    virtual ResourceType GetResourceType() = 0;
    /** How the navigation came about: a TT_* source value with TT_*_FLAG qualifiers. */
    virtual TransitionType GetTransitionType() = 0;
    virtual uint64 GetIdentifier() = 0;
};
