#pragma once

#include <cstddef>
#include <string>

/** Storage of one string value: UTF-16 text. Fields of the settings records use it. */
struct cef_string_t {
    std::u16string str;
};

namespace cef_string_internal {

inline std::u16string fromUtf8(const char* s, std::size_t n) {
    std::u16string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < n) {
            len = 2;
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        } else if ((c >> 4) == 0xE && i + 2 < n) {
            len = 3;
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
        } else if ((c >> 3) == 0x1E && i + 3 < n) {
            len = 4;
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
        }
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) {
                cp = 0xFFFD;
                len = k;
                break;
            }
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

inline void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

/** Next code point of UTF-16 text at i (advanced); a lone surrogate reads as U+FFFD. */
inline char32_t nextCodePoint(const std::u16string& s, std::size_t& i) {
    const char16_t c = s[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

inline std::string toUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();)
        appendUtf8(out, nextCodePoint(s, i));
    return out;
}

} // namespace cef_string_internal

/**
 * A string of the runtime's API: UTF-16 inside, converted from and to UTF-8
 * (std::string, const char*), UTF-16 (std::u16string) and wide strings.
 *
 * Constructed from a cef_string_t* it is a view that reads and writes that storage,
 * which is how the string fields of the settings records are set:
 * `CefString(&settings.locale) = "zh-CN";`.
 */
class CefString {
public:
    CefString() = default;
    CefString(const CefString& other)
        : m_own{other.m_p->str} {}
    CefString(CefString&& other) noexcept
        : m_own{other.m_p == &other.m_own ? std::move(other.m_own.str) : other.m_p->str} {}
    CefString(const char* utf8) { FromString(utf8 ? std::string(utf8) : std::string()); }
    CefString(const std::string& utf8) { FromString(utf8); }
    CefString(const char16_t* utf16)
        : m_own{utf16 ? std::u16string(utf16) : std::u16string()} {}
    CefString(const std::u16string& utf16)
        : m_own{utf16} {}
    CefString(const std::wstring& wide) { FromWString(wide); }
    /** A view onto `storage`; a null pointer gives an ordinary empty string. */
    CefString(cef_string_t* storage)
        : m_p(storage ? storage : &m_own) {}
    CefString(const cef_string_t* storage)
        : m_own{storage ? storage->str : std::u16string()} {}

    /** Assignment writes the value into the storage this string stands for. */
    CefString& operator=(const CefString& other) {
        if (this != &other)
            m_p->str = other.m_p->str;
        return *this;
    }
    CefString& operator=(const char* utf8) { return *this = CefString(utf8); }
    CefString& operator=(const std::string& utf8) { return *this = CefString(utf8); }
    CefString& operator=(const std::u16string& utf16) { return *this = CefString(utf16); }
    CefString& operator=(const std::wstring& wide) { return *this = CefString(wide); }

    bool empty() const { return m_p->str.empty(); }
    std::size_t length() const { return m_p->str.size(); }
    std::size_t size() const { return m_p->str.size(); }
    const char16_t* c_str() const { return m_p->str.c_str(); }
    void clear() { m_p->str.clear(); }

    std::string ToString() const { return cef_string_internal::toUtf8(m_p->str); }
    std::u16string ToString16() const { return m_p->str; }
    std::wstring ToWString() const {
        std::wstring out;
        for (std::size_t i = 0; i < m_p->str.size();)
            out.push_back(static_cast<wchar_t>(cef_string_internal::nextCodePoint(m_p->str, i)));
        return out;
    }
    operator std::string() const { return ToString(); }
    operator std::u16string() const { return ToString16(); }

    bool FromString(const std::string& utf8) {
        m_p->str = cef_string_internal::fromUtf8(utf8.data(), utf8.size());
        return true;
    }
    bool FromString16(const std::u16string& utf16) {
        m_p->str = utf16;
        return true;
    }
    bool FromWString(const std::wstring& wide) {
        std::string utf8;
        for (wchar_t c : wide)
            cef_string_internal::appendUtf8(
                utf8, static_cast<char32_t>(c) <= 0x10FFFF ? static_cast<char32_t>(c) : 0xFFFD);
        return FromString(utf8);
    }
    bool FromASCII(const char* ascii) { return FromString(ascii ? std::string(ascii) : std::string()); }

    int compare(const CefString& other) const { return m_p->str.compare(other.m_p->str); }
    bool operator==(const CefString& other) const { return m_p->str == other.m_p->str; }
    bool operator!=(const CefString& other) const { return m_p->str != other.m_p->str; }
    bool operator<(const CefString& other) const { return m_p->str < other.m_p->str; }

private:
    cef_string_t m_own;
    cef_string_t* m_p = &m_own;
};
