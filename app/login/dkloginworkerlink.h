#pragma once

#include <QString>
#include <mutex>

class DkLoginBaseView;

/**
 * What a pool worker holds of the view that started it. The view detaches it when it
 * goes; reports made after that are dropped. A report is emitted under the link's lock,
 * so the view cannot be destroyed in the middle of one (the lock is recursive for a
 * report made on the view's own thread, whose slot may delete the view); the signals are queued to the
 * view's thread, and Qt drops what is still queued for a destroyed object.
 */
class DkLoginWorkerLink final {
public:
    explicit DkLoginWorkerLink(DkLoginBaseView* view);
    DkLoginWorkerLink(const DkLoginWorkerLink&) = delete;
    DkLoginWorkerLink& operator=(const DkLoginWorkerLink&) = delete;

    void detach();
    bool isAttached();

    void loadUrl(const QString& url);
    void loginFail(const QString& errCode, const QString& errMsg);
    void loginSuccess();
    void markNewUser();

private:
    std::recursive_mutex m_mutex;
    DkLoginBaseView* m_view = nullptr;
};
