#pragma once

#include "cef_browser.h"

#include <QString>

class CefBrowserImpl;

/**
 * Printing one browser's page: on a printer the user picks in the print dialog (one
 * dialog at a time), or into a PDF file. UI thread only, while the page exists.
 */
class CefBrowserPrinting final {
public:
    explicit CefBrowserPrinting(CefBrowserImpl& browser)
        : m_browser(browser) {}

    void print();
    void printToPdf(const QString& file, const CefPdfPrintSettings& settings,
                    CefRefPtr<CefPdfPrintCallback> callback);

private:
    CefBrowserImpl& m_browser;
    bool m_printing = false;
};
