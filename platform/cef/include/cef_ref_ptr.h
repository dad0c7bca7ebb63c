#pragma once

#include <cstddef>
#include <utility>

/**
 * Intrusive reference-counting smart pointer. T provides AddRef() and Release();
 * the pointer takes a reference on construction from a raw pointer and drops it on
 * destruction, so `CefRefPtr<Foo> p = new Foo;` is the normal way to create objects.
 */
template <class T> class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    CefRefPtr(T* p)
        : m_ptr(p) {
        addRef();
    }
    CefRefPtr(const CefRefPtr& other)
        : m_ptr(other.m_ptr) {
        addRef();
    }
    CefRefPtr(CefRefPtr&& other) noexcept
        : m_ptr(other.m_ptr) {
        other.m_ptr = nullptr;
    }
    template <class U>
    CefRefPtr(const CefRefPtr<U>& other)
        : m_ptr(other.get()) {
        addRef();
    }
    ~CefRefPtr() { release(); }

    CefRefPtr& operator=(T* p) {
        if (p)
            p->AddRef();
        T* old = m_ptr;
        m_ptr = p;
        if (old)
            old->Release();
        return *this;
    }
    CefRefPtr& operator=(const CefRefPtr& other) { return *this = other.m_ptr; }
    CefRefPtr& operator=(CefRefPtr&& other) noexcept {
        if (this != &other) {
            release();
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
        }
        return *this;
    }
    template <class U> CefRefPtr& operator=(const CefRefPtr<U>& other) { return *this = other.get(); }
    CefRefPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    T* get() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    operator T*() const { return m_ptr; }
    void swap(CefRefPtr& other) noexcept { std::swap(m_ptr, other.m_ptr); }

private:
    void addRef() {
        if (m_ptr)
            m_ptr->AddRef();
    }
    void release() {
        if (m_ptr) {
            T* old = m_ptr;
            m_ptr = nullptr;
            old->Release();
        }
    }

    T* m_ptr = nullptr;
};
