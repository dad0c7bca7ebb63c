#include "dkactivationtokens.h"

#include <QStringList>

namespace {

DkActivationTokens s_launched;
QString s_launchedProblem;

void take(const char* name, QByteArray& into, QStringList& problems) {
    const QByteArray value = qgetenv(name);
    if (value.isEmpty())
        return;
    if (DkActivationTokens::isUsable(value))
        into = value;
    else
        problems.append(
            QStringLiteral("%1 is not a usable token (%2 bytes)").arg(QLatin1String(name)).arg(value.size()));
}

} // namespace

bool DkActivationTokens::isUsable(const QByteArray& token) {
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return false;
    for (const char c : token) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

DkActivationTokens DkActivationTokens::fromEnvironment(QString* why) {
    DkActivationTokens tokens;
    QStringList problems;
    take("XDG_ACTIVATION_TOKEN", tokens.xdgActivation, problems);
    take("DESKTOP_STARTUP_ID", tokens.startupId, problems);
    if (why)
        *why = problems.join(QStringLiteral("; "));
    return tokens;
}

void DkActivationTokens::capture() {
    s_launched = fromEnvironment(&s_launchedProblem);
}

const DkActivationTokens& DkActivationTokens::launched() {
    return s_launched;
}

QString DkActivationTokens::launchedProblem() {
    return s_launchedProblem;
}
