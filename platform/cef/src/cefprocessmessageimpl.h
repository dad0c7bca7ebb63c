#pragma once

#include "cef_process_message.h"
#include "ceflistvalueimpl.h"

class CefProcessMessageImpl final : public CefProcessMessage {
public:
    explicit CefProcessMessageImpl(const CefString& name)
        : m_name(name) {}

    bool IsValid() override { return true; }
    bool IsReadOnly() override { return false; }
    CefRefPtr<CefProcessMessage> Copy() override {
        CefRefPtr<CefProcessMessageImpl> copy = new CefProcessMessageImpl(m_name);
        copy->m_arguments = m_arguments->Copy();
        return copy.get();
    }
    CefString GetName() override { return m_name; }
    CefRefPtr<CefListValue> GetArgumentList() override { return m_arguments; }

private:
    const CefString m_name;
    CefRefPtr<CefListValue> m_arguments = new CefListValueImpl;
    IMPLEMENT_REFCOUNTING(CefProcessMessageImpl);
};
