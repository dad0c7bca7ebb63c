#pragma once

#include "cef_values.h"
#include "cefqtstring.h"

#include <QVariant>
#include <mutex>
#include <vector>

/** A list of simple values kept as QVariants; a null QVariant is VTYPE_NULL. */
class CefListValueImpl final : public CefListValue {
public:
    bool IsValid() override { return true; }
    bool IsReadOnly() override { return m_readOnly; }
    CefRefPtr<CefListValue> Copy() override {
        CefRefPtr<CefListValueImpl> copy = new CefListValueImpl;
        std::lock_guard<std::mutex> lock(m_mutex);
        copy->m_values = m_values;
        return copy.get();
    }
    bool SetSize(std::size_t size) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readOnly)
            return false;
        m_values.resize(size);
        return true;
    }
    std::size_t GetSize() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.size();
    }
    bool Clear() override { return SetSize(0); }
    bool Remove(std::size_t index) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readOnly || index >= m_values.size())
            return false;
        m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    cef_value_type_t GetType(std::size_t index) override {
        const QVariant v = value(index);
        if (index >= GetSize())
            return VTYPE_INVALID;
        switch (v.typeId()) {
        case QMetaType::Bool:
            return VTYPE_BOOL;
        case QMetaType::Int:
            return VTYPE_INT;
        case QMetaType::Double:
            return VTYPE_DOUBLE;
        case QMetaType::QString:
            return VTYPE_STRING;
        default:
            return VTYPE_NULL;
        }
    }
    bool GetBool(std::size_t index) override { return value(index).toBool(); }
    int GetInt(std::size_t index) override { return value(index).toInt(); }
    double GetDouble(std::size_t index) override { return value(index).toDouble(); }
    CefString GetString(std::size_t index) override {
        const QVariant v = value(index);
        return v.typeId() == QMetaType::QString ? CefString(v.toString().toStdU16String()) : CefString();
    }
    bool SetNull(std::size_t index) override { return set(index, QVariant()); }
    bool SetBool(std::size_t index, bool v) override { return set(index, QVariant(v)); }
    bool SetInt(std::size_t index, int v) override { return set(index, QVariant(v)); }
    bool SetDouble(std::size_t index, double v) override { return set(index, QVariant(v)); }
    bool SetString(std::size_t index, const CefString& v) override {
        return set(index, QVariant(cefqt::qstr(v)));
    }

    void setReadOnly() { m_readOnly = true; }

private:
    QVariant value(std::size_t index) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return index < m_values.size() ? m_values[index] : QVariant();
    }
    bool set(std::size_t index, const QVariant& v) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readOnly)
            return false;
        if (index >= m_values.size())
            m_values.resize(index + 1);
        m_values[index] = v;
        return true;
    }

    std::mutex m_mutex;
    std::vector<QVariant> m_values;
    bool m_readOnly = false;
    IMPLEMENT_REFCOUNTING(CefListValueImpl);
};
