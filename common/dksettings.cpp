#include "dksettings.h"

#include "dkbuildsettings.h"
#include "dkfolders.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace DkAllCommon {

namespace {

struct Settings {
    QString file;
    QString drive = QStringLiteral(DK_DRIVE_ORIGIN);
    QString account = QStringLiteral(DK_ACCOUNT_ORIGIN);
    QString payment = QStringLiteral(DK_PAYMENT_ORIGIN);
    QString webHome = QStringLiteral(DK_WEB_HOME_ORIGIN);
    QString cookieUrl = QStringLiteral(DK_COOKIE_URL);
    QString probeUrl = QStringLiteral(DK_PROBE_URL);
    QString weChatAppId = QStringLiteral(DK_WECHAT_APP_ID);
    QString statisticsAppKey = QStringLiteral(DK_STATISTICS_APP_KEY);
};

void readOrigin(const QSettings& ini, const char* key, QString& target) {
    const QString value = ini.value(QLatin1String(key)).toString().trimmed();
    if (value.isEmpty())
        return;
    const QUrl url(value, QUrl::StrictMode);
    if (!isHttpUrl(url) || !(url.path().isEmpty() || url.path() == QLatin1String("/"))) {
        qWarning() << "settings: ignoring" << key << "- not an http(s) origin:" << value;
        return;
    }
    target = originOf(url);
}

void readUrl(const QSettings& ini, const char* key, QString& target) {
    const QString value = ini.value(QLatin1String(key)).toString().trimmed();
    if (value.isEmpty())
        return;
    if (!isHttpUrl(QUrl(value, QUrl::StrictMode))) {
        qWarning() << "settings: ignoring" << key << "- not an http(s) URL:" << value;
        return;
    }
    target = value;
}

void readText(const QSettings& ini, const char* key, QString& target) {
    const QString value = ini.value(QLatin1String(key)).toString().trimmed();
    if (!value.isEmpty())
        target = value;
}

int defaultPort(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           defaultPort(a) == defaultPort(b);
}

QString findSettingsFile() {
    const QString fromEnv = qEnvironmentVariable("ZEBDOCS_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString beside = executableFolder() + QStringLiteral("zebdocs.ini");
    return QFileInfo::exists(beside) ? beside : QString();
}

Settings load() {
    Settings s;
    const QString file = findSettingsFile();
    if (file.isEmpty())
        return s;
    if (!QFileInfo(file).isReadable()) {
        qWarning() << "settings: cannot read" << file << "- using the build defaults";
        return s;
    }
    s.file = file;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("service"));
    readOrigin(ini, "drive", s.drive);
    readOrigin(ini, "account", s.account);
    readOrigin(ini, "payment", s.payment);
    readOrigin(ini, "webHome", s.webHome);
    readUrl(ini, "cookieUrl", s.cookieUrl);
    readUrl(ini, "probeUrl", s.probeUrl);
    ini.endGroup();
    ini.beginGroup(QStringLiteral("keys"));
    readText(ini, "wechatAppId", s.weChatAppId);
    readText(ini, "statisticsAppKey", s.statisticsAppKey);
    ini.endGroup();
    return s;
}

const Settings& settings() {
    static const Settings s = load();
    return s;
}

} // namespace

QString driveOrigin() {
    return settings().drive;
}
QString accountOrigin() {
    return settings().account;
}
QString paymentOrigin() {
    return settings().payment;
}
QString webHomeOrigin() {
    return settings().webHome;
}
bool isHttpUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString originOf(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

QString serviceCookieUrl() {
    return settings().cookieUrl;
}
QString probeUrl() {
    return settings().probeUrl;
}
QString weChatAppId() {
    return settings().weChatAppId;
}
QString statisticsAppKey() {
    return settings().statisticsAppKey;
}
QString settingsFilePath() {
    return settings().file;
}

QString accountHost() {
    return QUrl(accountOrigin()).host();
}

QStringList trustedOrigins() {
    return {driveOrigin(), accountOrigin(), paymentOrigin()};
}

bool isTrustedOrigin(const QString& url) {
    const QUrl parsed(url);
    if (!isHttpUrl(parsed))
        return false;
    for (const QString& trusted : trustedOrigins()) {
        if (sameOrigin(QUrl(trusted), parsed))
            return true;
    }
    return false;
}

} // namespace DkAllCommon
