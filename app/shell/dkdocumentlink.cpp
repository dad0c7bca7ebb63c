#include "dkdocumentlink.h"

#include "dkhttpurl.h"
#include "dksettings.h"

#include <QUrl>
#include <QUrlQuery>

namespace DkDocumentLink {
namespace {

QString fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return QString();
}

QString fromSchemeLink(const QUrl& url, QString* why) {
    if (url.host() != QLatin1String("open") || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return fail(why, QStringLiteral("not an \"open\" link"));
    if (!url.userInfo().isEmpty() || url.port() != -1 || url.hasFragment())
        return fail(why, QStringLiteral("a user, port or fragment in the link"));
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items.first().first != QLatin1String("file"))
        return fail(why, QStringLiteral("the link's query is not one \"file\""));
    const QString id = items.first().second;
    if (!isFileId(id))
        return fail(why, QStringLiteral("the link's file is not a document id"));
    return id;
}

// Scheme, host and port, the scheme's default port written out or not.
bool isOnOrigin(const QUrl& url, const QString& origin) {
    const QUrl expected(origin);
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return DkAllCommon::isHttpUrl(url) && url.scheme() == expected.scheme() &&
           url.host() == expected.host() && url.port(defaultPort) == expected.port(defaultPort);
}

QString fromDocumentAddress(const QUrl& url, const QString& driveOrigin, QString* why) {
    if (!isOnOrigin(url, driveOrigin))
        return fail(why, QStringLiteral("an address of another site than the service's"));
    if (!url.userInfo().isEmpty())
        return fail(why, QStringLiteral("a user in the address"));
    const QString path = url.path(QUrl::FullyDecoded);
    const QString prefix = QStringLiteral("/doc/");
    const QString id = path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
    if (!isFileId(id))
        return fail(why, QStringLiteral("not a document's address"));
    return id;
}

} // namespace

bool isFileId(const QString& text) {
    if (text.isEmpty() || text.size() > kMaxIdDigits)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString fileIdOf(const QString& link, const QString& driveOrigin, QString* why) {
    if (link.size() > kMaxLinkLength)
        return fail(why, QStringLiteral("a link longer than %1 characters").arg(kMaxLinkLength));
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return fail(why, QStringLiteral("not a link"));
    if (url.scheme() == QLatin1String("zebdocs"))
        return fromSchemeLink(url, why);
    if (DkAllCommon::isHttpUrl(url))
        return fromDocumentAddress(url, driveOrigin, why);
    return fail(why, QStringLiteral("a link of scheme \"%1\"").arg(url.scheme().left(20)));
}

QString documentUrl(const QString& driveOrigin, const QString& fileId) {
    return driveOrigin + QStringLiteral("/doc/") + fileId;
}

bool isDocumentUrl(const QString& url, const QString& driveOrigin, const QString& fileId) {
    const QUrl parsed(url);
    return isFileId(fileId) && isOnOrigin(parsed, driveOrigin) &&
           parsed.path(QUrl::FullyDecoded) == QStringLiteral("/doc/") + fileId;
}

QString linkArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--webEngineArgs"))
            break;
        if (argument.startsWith(QLatin1String("/cefPath=")) ||
            (argument.startsWith(QLatin1Char('-')) && argument.size() > 1))
            continue;
        return argument;
    }
    return QString();
}

} // namespace DkDocumentLink
