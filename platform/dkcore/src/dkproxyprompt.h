#pragma once

#include "dkproxylogins.h"

#include <QPointer>

class DkProxyLoginDialog;

namespace DkCore {

/** Asks the user for a proxy's credentials with the client's proxy login dialog. GUI thread. */
class DkProxyPrompt final : public DkProxyLogins::Asker {
public:
    ~DkProxyPrompt() override;

    void ask(const QString& hostPort, const QString& user, bool refused, Done done) override;
    void dismiss() override;

private:
    QPointer<DkProxyLoginDialog> m_dialog;
};

} // namespace DkCore
