#pragma once

#include <QString>
#include <QWebEnginePage>

class CefBrowserImpl;
class QAuthenticator;
class QUrl;
class QWebEngineCertificateError;

/**
 * What one browser's page asks of the client's request handler besides its navigations:
 * whether to go on past a certificate error, the credentials a server or a proxy asks
 * for, and the end of its render process. UI thread only.
 */
class CefBrowserRequests final {
public:
    explicit CefBrowserRequests(CefBrowserImpl& browser)
        : m_browser(browser) {}

    void onCertificateError(QWebEngineCertificateError error);
    /** Fills `auth` with the handler's answer; a null authenticator (refusal) without one. */
    void onCredentialsRequired(const QUrl& url, QAuthenticator* auth, bool isProxy, const QString& host);
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

private:
    CefBrowserImpl& m_browser;
};
