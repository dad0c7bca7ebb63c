#pragma once

#include "cef_base.h"

/** An ordered list of simple values (the arguments of a process message). */
class CefListValue : public virtual CefBase {
public:
    static CefRefPtr<CefListValue> Create();

    virtual bool IsValid() = 0;
    virtual bool IsReadOnly() = 0;
    virtual CefRefPtr<CefListValue> Copy() = 0;
    virtual bool SetSize(std::size_t size) = 0;
    virtual std::size_t GetSize() = 0;
    virtual bool Clear() = 0;
    virtual bool Remove(std::size_t index) = 0;
    virtual cef_value_type_t GetType(std::size_t index) = 0;
    virtual bool GetBool(std::size_t index) = 0;
    virtual int GetInt(std::size_t index) = 0;
    virtual double GetDouble(std::size_t index) = 0;
    virtual CefString GetString(std::size_t index) = 0;
    virtual bool SetNull(std::size_t index) = 0;
    virtual bool SetBool(std::size_t index, bool value) = 0;
    virtual bool SetInt(std::size_t index, int value) = 0;
    virtual bool SetDouble(std::size_t index, double value) = 0;
    virtual bool SetString(std::size_t index, const CefString& value) = 0;
};
