#pragma once

#include <QJsonValue>
#include <QString>

/**
 * Removes sign-in secrets from text that leaves the client (a diagnostics bundle): the
 * values of members, parameters and headers whose names say they hold a secret (ssid,
 * session ids, passwords, tokens, random codes, tickets, cookies, authorisation) are
 * replaced by "<removed>". Names are compared without regard to case.
 */
namespace DkAllCommon {

/** True when a member or parameter of that name holds a secret. */
bool isSecretName(const QString& name);

/** One line or any text: "name=value", "name: value", "\"name\":\"value\"" forms. */
QString redactSecrets(const QString& text);

/** A JSON value with the values of secret-named members replaced, at any depth; strings are redacted as text.
 */
QJsonValue redactSecrets(const QJsonValue& value);

} // namespace DkAllCommon
