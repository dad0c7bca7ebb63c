/*
 * Settles the engine's certificate errors and credential requests, and passes on the end of the
 * render process, through the client's request handler. A certificate decision can be deferred and
 * is then applied by a task on the UI thread, whereas credentials must be ready when the handler
 * returns. Without a handler, credentials are refused, and so is a certificate unless the
 * process's own authorities vouch for it.
 */
#include "cefbrowserrequests.h"

#include "cefbrowserimpl.h"
#include "cefqtstring.h"
#include "ceftaskthreads.h"

#include <QAuthenticator>
#include <QSslCertificate>
#include <QSslError>
#include <QWebEngineCertificateError>

using cefqt::qstr;
using cefqt::str;

namespace {

// Only stores the answer. onCredentialsRequired reads the fields as soon as GetAuthCredentials
// returns, so an answer has to be given inside that call; of several, the last one counts.
class AuthCallback final : public CefAuthCallback {
public:
    void Continue(const CefString& username, const CefString& password) override {
        m_answered = true;
        m_user = qstr(username);
        m_password = qstr(password);
    }
    void Cancel() override { m_answered = false; }
    bool m_answered = false;
    QString m_user;
    QString m_password;
    IMPLEMENT_REFCOUNTING(AuthCallback);
};

// Lets the client decide after onCertificateError has returned. Both methods post a task, so the
// engine's error object is answered on the UI thread whichever thread the client calls from.
class CertificateCallback final : public CefRequestCallback {
public:
    explicit CertificateCallback(QWebEngineCertificateError error)
        : m_error(std::move(error)) {}
    void Continue(bool allow) override { answer(allow); }
    void Cancel() override { answer(false); }

private:
    void answer(bool allow) { CefTaskThreads::instance().post(TID_UI, new Answer(m_error, allow), 0); }
    class Answer final : public CefTask {
    public:
        Answer(QWebEngineCertificateError error, bool allow)
            : m_error(std::move(error))
            , m_allow(allow) {}
        void Execute() override { m_allow ? m_error.acceptCertificate() : m_error.rejectCertificate(); }
        QWebEngineCertificateError m_error;
        bool m_allow;
        IMPLEMENT_REFCOUNTING(Answer);
    };
    QWebEngineCertificateError m_error;
    IMPLEMENT_REFCOUNTING(CertificateCallback);
};

// The engine knows only its own authorities. One it does not know may still be among those the
// process trusts (the system's and the settings' CA file, in Qt's default TLS configuration):
// then the whole chain must verify against them for the page's host, with no other fault.
bool trustedByProcess(const QWebEngineCertificateError& error) {
    // Only an unknown authority can be overruled here; an expired certificate or a wrong host name
    // goes on to the handler.
    if (error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid)
        return false;
    const QList<QSslCertificate> chain = error.certificateChain();
    // verify returns the faults it found, so an empty list means the chain holds for this host.
    return !chain.isEmpty() && QSslCertificate::verify(chain, error.url().host()).isEmpty();
}

} // namespace

void CefBrowserRequests::onCertificateError(QWebEngineCertificateError error) {
    if (trustedByProcess(error)) {
        error.acceptCertificate();
        return;
    }
    CefRefPtr<CefRequestHandler> h = m_browser.GetClient()->GetRequestHandler();
    if (h && error.isOverridable()) {
        // Must come before the handler is asked: an error that is neither answered nor deferred is
        // rejected by the engine, and a later answer would have no effect.
        error.defer();
        CefRefPtr<CefRequestCallback> callback = new CertificateCallback(error);
        if (h->OnCertificateError(&m_browser, static_cast<cef_errorcode_t>(error.type()),
                                  str(error.url().toString()), nullptr, callback))
            return;
        // The handler declined to decide, so the deferred error is rejected through the same
        // posted task as a client's own refusal.
        callback->Cancel();
        return;
    }
    error.rejectCertificate();
}

void CefBrowserRequests::onCredentialsRequired(const QUrl& url, QAuthenticator* auth, bool isProxy,
                                               const QString& host) {
    CefRefPtr<CefRequestHandler> h = m_browser.GetClient()->GetRequestHandler();
    CefRefPtr<AuthCallback> callback = new AuthCallback;
    // A true return is not enough: the handler must also have called Continue, or the request is
    // refused below.
    if (h &&
        // The engine names a proxy by its host alone.
        h->GetAuthCredentials(&m_browser, str(url.toString()), isProxy, str(host), isProxy ? 0 : url.port(),
                              str(auth->realm()), str(url.scheme()), callback.get()) &&
        callback->m_answered) {
        auth->setUser(callback->m_user);
        auth->setPassword(callback->m_password);
        return;
    }
    *auth = QAuthenticator(); // a null authenticator refuses
}

void CefBrowserRequests::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status) {
    // An orderly exit is not reported; an end that was neither a crash nor a kill is reported as
    // abnormal.
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    const cef_termination_status_t ts =
        status == QWebEnginePage::CrashedTerminationStatus  ? TS_PROCESS_CRASHED
        : status == QWebEnginePage::KilledTerminationStatus ? TS_PROCESS_WAS_KILLED
                                                            : TS_ABNORMAL_TERMINATION;
    if (auto h = m_browser.GetClient()->GetRequestHandler())
        h->OnRenderProcessTerminated(&m_browser, ts);
}
