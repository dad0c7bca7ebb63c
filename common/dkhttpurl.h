#pragma once

#include <QString>
#include <QUrl>

namespace DkAllCommon {

/**
 * A valid absolute http or https URL with a host: the only kind the client hands to the
 * desktop's browser, stores for a restored tab or takes as a service address. Schemes
 * compare without regard to case (QUrl keeps them in lower case). Callers add their own
 * rules on top (loopback, plain http, user information).
 */
bool isHttpUrl(const QUrl& url);

/** isHttpUrl() of text parsed strictly: text that is no well-formed URL is none. */
bool isHttpUrl(const QString& text);

} // namespace DkAllCommon
