#pragma once

#include "cef_request.h"

#include <atomic>
#include <mutex>

class CefRequestImpl final : public CefRequest {
public:
    CefRequestImpl()
        : m_identifier(nextIdentifier()) {}

    bool IsReadOnly() override { return m_readOnly; }
    CefString GetURL() override { return get(m_url); }
    void SetURL(const CefString& url) override { set(m_url, url); }
    CefString GetMethod() override { return get(m_method); }
    void SetMethod(const CefString& method) override { set(m_method, method); }
    void GetHeaderMap(HeaderMap& headerMap) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        headerMap = m_headers;
    }
    void SetHeaderMap(const HeaderMap& headerMap) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_readOnly)
            m_headers = headerMap;
    }
    CefString GetFirstPartyForCookies() override { return get(m_firstParty); }
    void SetFirstPartyForCookies(const CefString& url) override { set(m_firstParty, url); }
    ResourceType GetResourceType() override { return m_resourceType; }
    TransitionType GetTransitionType() override { return m_transition; }
    uint64 GetIdentifier() override { return m_identifier; }

    /** Fills in what the engine reported and makes the request read-only. */
    void setNavigation(const CefString& url, ResourceType type, TransitionType transition) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_url = url;
        m_resourceType = type;
        m_transition = transition;
        m_readOnly = true;
    }

private:
    static uint64 nextIdentifier() {
        static std::atomic<uint64> next{1};
        return next++;
    }
    CefString get(const CefString& field) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return field;
    }
    void set(CefString& field, const CefString& value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_readOnly)
            field = value;
    }

    std::mutex m_mutex;
    CefString m_url;
    CefString m_method = "GET";
    CefString m_firstParty;
    HeaderMap m_headers;
    ResourceType m_resourceType = RT_MAIN_FRAME;
    TransitionType m_transition = TT_EXPLICIT;
    const uint64 m_identifier;
    bool m_readOnly = false;
    IMPLEMENT_REFCOUNTING(CefRequestImpl);
};
