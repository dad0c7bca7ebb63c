/*
 * Recognises web addresses; the text form parses strictly and leaves the decision to the URL form.
 */
#include "dkhttpurl.h"

namespace DkAllCommon {

bool isHttpUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool isHttpUrl(const QString& text) {
    return isHttpUrl(QUrl(text, QUrl::StrictMode));
}

} // namespace DkAllCommon
