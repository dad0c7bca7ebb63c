#pragma once

#include <QString>

/**
 * The process's network choices, made once at start-up so that the browser engine and DkCore
 * decide alike: the certificate authorities trusted are the system's plus those of the
 * settings' CA file ([network] caFile). Qt's default TLS configuration carries them to every
 * network access manager of the process; the engine checks a certificate its own store does
 * not know against the same list (see the runtime's certificate handler). No setting lets a
 * certificate error pass.
 */
class DkNetworkSetup final {
public:
    /** Installs the trusted authorities; returns what is wrong with the CA file, or empty. */
    static QString applyTrust();
};
