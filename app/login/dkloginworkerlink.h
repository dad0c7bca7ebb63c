#pragma once

#include <QString>
#include <memory>
#include <mutex>

class DkLoginBaseView;

/**
 * What a pool worker holds of the view that started it. The view detaches it when it goes
 * or when it drops its pending work; reports made after that are dropped.
 *
 * A report is queued to the view's thread and emitted there as the view's signal only if
 * the link is still attached then, so a report already on its way when the view dropped
 * its work is dropped too; Qt discards what is still queued for a destroyed view. The
 * view is read under the link's lock, so it cannot be destroyed while a report is queued.
 */
class DkLoginWorkerLink final : public std::enable_shared_from_this<DkLoginWorkerLink> {
public:
    explicit DkLoginWorkerLink(DkLoginBaseView* view);
    DkLoginWorkerLink(const DkLoginWorkerLink&) = delete;
    DkLoginWorkerLink& operator=(const DkLoginWorkerLink&) = delete;

    void detach();
    bool isAttached();

    /** sendLoadUrl, sendLoginFail and sendLoginSuccess of the view, on the view's thread. */
    void loadUrl(const QString& url);
    void loginFail(const QString& errCode, const QString& errMsg);
    void loginSuccess();
    /** Marks the view's sign-in as a registration, at once. */
    void markNewUser();

private:
    template <typename Emit> void report(Emit emitOnView);

    std::mutex m_mutex;
    DkLoginBaseView* m_view = nullptr;
};
