#pragma once

#include <QByteArray>
#include <QString>

/**
 * What the launcher gave this process to bring a window forward: the Wayland activation
 * token ("XDG_ACTIVATION_TOKEN") and the startup-notification id ("DESKTOP_STARTUP_ID",
 * which launchers set on X11 and, with the same value, on Wayland).
 *
 * A token is kept only when isUsable() holds; one that is not is dropped and the reason
 * kept for the log. capture() must run before the application object exists: Qt's X11
 * platform takes the startup id out of the environment while it connects.
 */
struct DkActivationTokens {
    static constexpr int kMaxTokenLength = 400;

    QByteArray xdgActivation;
    QByteArray startupId;

    bool isEmpty() const { return xdgActivation.isEmpty() && startupId.isEmpty(); }
    /** The token a Wayland compositor takes: the activation token, else the startup id. */
    QByteArray waylandToken() const { return xdgActivation.isEmpty() ? startupId : xdgActivation; }

    /** 1 to kMaxTokenLength printable ASCII characters without blanks. */
    static bool isUsable(const QByteArray& token);
    /** The tokens of this process's environment; why names the ones dropped (empty when none). */
    static DkActivationTokens fromEnvironment(QString* why = nullptr);

    /** Reads the environment once, for launched(). */
    static void capture();
    /** What capture() kept (empty before it ran). */
    static const DkActivationTokens& launched();
    /** Why capture() dropped a token; empty when it dropped none. */
    static QString launchedProblem();
};
