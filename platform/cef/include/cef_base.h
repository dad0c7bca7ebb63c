#pragma once

#include "cef_ref_ptr.h"
#include "cef_string.h"
#include "cef_types.h"

#include <atomic>

/**
 * Base of every reference-counted interface of the runtime. Interfaces derive from it
 * virtually, so one object may implement several of them and still carry one count;
 * the implementing class adds IMPLEMENT_REFCOUNTING(ClassName) to its body.
 */
class CefBase {
public:
    virtual void AddRef() const = 0;
    /** Drops one reference; returns true when that was the last one and the object is gone. */
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;

protected:
    virtual ~CefBase() = default;
};

using CefBaseRefCounted = CefBase;

/** Thread-safe counter used by IMPLEMENT_REFCOUNTING. */
class CefRefCount {
public:
    CefRefCount() = default;
    CefRefCount(const CefRefCount&) = delete;
    CefRefCount& operator=(const CefRefCount&) = delete;

    void AddRef() const { m_count.fetch_add(1, std::memory_order_relaxed); }
    bool Release() const { return m_count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool HasOneRef() const { return m_count.load(std::memory_order_acquire) == 1; }

private:
    mutable std::atomic<int> m_count{0};
};

/** Implements CefBase's counting in ClassName; the object deletes itself at zero. */
#define IMPLEMENT_REFCOUNTING(ClassName)                                                                     \
public:                                                                                                      \
    void AddRef() const override {                                                                           \
        cef_ref_count_.AddRef();                                                                             \
    }                                                                                                        \
    bool Release() const override {                                                                          \
        if (cef_ref_count_.Release()) {                                                                      \
            delete static_cast<const ClassName*>(this);                                                      \
            return true;                                                                                     \
        }                                                                                                    \
        return false;                                                                                        \
    }                                                                                                        \
    bool HasOneRef() const override {                                                                        \
        return cef_ref_count_.HasOneRef();                                                                   \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    CefRefCount cef_ref_count_

#define DISALLOW_COPY_AND_ASSIGN(TypeName)                                                                   \
    TypeName(const TypeName&) = delete;                                                                      \
    TypeName& operator=(const TypeName&) = delete
