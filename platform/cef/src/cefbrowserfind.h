#pragma once

#include <QString>

class CefBrowserImpl;

/**
 * Find in one browser's page: each search numbered, its matches reported to the client's
 * find handler. UI thread only, while the page exists.
 */
class CefBrowserFind final {
public:
    explicit CefBrowserFind(CefBrowserImpl& browser)
        : m_browser(browser) {}

    void find(const QString& text, bool forward, bool matchCase, bool findNext);
    void stop();

private:
    void report(int identifier, int count, int activeMatch);

    CefBrowserImpl& m_browser;
    int m_identifier = 0;
    QString m_text;
};
