/*
 * Shows a login dialog without blocking and turns its finished signal into the answer: the typed
 * user and password when accepted, an empty login otherwise. dismiss() takes an open dialog away
 * unanswered.
 */
#include "dkproxyprompt.h"

#include "dkproxylogindialog.h"

namespace DkCore {

DkProxyPrompt::~DkProxyPrompt() {
    dismiss();
}

void DkProxyPrompt::ask(const QString& hostPort, const QString& user, bool refused, Done done) {
    auto* dialog = new DkProxyLoginDialog(hostPort, user, refused);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        // The password leaves the dialog's fields with the answer.
        const DkProxyLogin login{dialog->user(), dialog->password()};
        done(result == QDialog::Accepted, result == QDialog::Accepted ? login : DkProxyLogin());
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void DkProxyPrompt::dismiss() {
    if (!m_dialog)
        return;
    DkProxyLoginDialog* dialog = m_dialog;
    m_dialog = nullptr;
    // Cut before the delete, so that nothing on the way out can still call done.
    QObject::disconnect(dialog, &QDialog::finished, nullptr, nullptr);
    delete dialog;
}

} // namespace DkCore
