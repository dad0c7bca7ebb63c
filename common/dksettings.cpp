#include "dksettings.h"

#include "dkbuildsettings.h"
#include "dkfolders.h"
#include "dkhttpurl.h"
#include "dknetworkproxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStringDecoder>
#include <QUrl>
#include <utility>

namespace DkAllCommon {

namespace {

constexpr qsizetype kMaxFileBytes = 1024 * 1024;

struct Settings {
    QString file;
    QString problem; // why file cannot be used, in words for the user; empty when it can
    QString drive = QStringLiteral(DK_DRIVE_ORIGIN);
    QString account = QStringLiteral(DK_ACCOUNT_ORIGIN);
    QString payment = QStringLiteral(DK_PAYMENT_ORIGIN);
    QString webHome = QStringLiteral(DK_WEB_HOME_ORIGIN);
    QString cookieUrl = QStringLiteral(DK_COOKIE_URL);
    QString probeUrl = QStringLiteral(DK_PROBE_URL);
    QString weChatAppId = QStringLiteral(DK_WECHAT_APP_ID);
    QString statisticsAppKey = QStringLiteral(DK_STATISTICS_APP_KEY);
    QString caFile;
    bool allowPlainHttp = false;
    QString proxy = QStringLiteral("system");
    QString noProxy;
};

// Each reader leaves target as it is for a key that is not there, and says what is wrong
// with a value that is there and cannot be used.
QString readOrigin(const QSettings& ini, const char* key, QString& target) {
    const QString value = ini.value(QLatin1String(key)).toString().trimmed();
    if (value.isEmpty())
        return QString();
    const QUrl url(value, QUrl::StrictMode);
    if (!isHttpUrl(url) || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return QStringLiteral("[service] 中 %1 不是 http(s) 地址：%2").arg(QLatin1String(key), value);
    target = originOf(url);
    return QString();
}

QString readUrl(const QSettings& ini, const char* key, QString& target) {
    const QString value = ini.value(QLatin1String(key)).toString().trimmed();
    if (value.isEmpty())
        return QString();
    if (!isHttpUrl(value))
        return QStringLiteral("[service] 中 %1 不是 http(s) 网址：%2").arg(QLatin1String(key), value);
    target = value;
    return QString();
}

// The cookie URL may name a domain with a leading dot before its host ("https://.zebdocs.com/":
// the service's cookies then cover every host under it). The parser takes no such host, so
// the URL is judged without the dot; an IP address is no domain and takes none.
QString withoutDomainDot(const QString& url) {
    const qsizetype hostStart = url.indexOf(QLatin1String("://")) + 3;
    if (hostStart <= 3 || url.mid(hostStart, 1) != QLatin1String("."))
        return url;
    return QString(url).remove(hostStart, 1);
}

QString readCookieUrl(const QSettings& ini, QString& target) {
    const QString value = ini.value(QLatin1String("cookieUrl")).toString().trimmed();
    if (value.isEmpty())
        return QString();
    const QString undotted = withoutDomainDot(value);
    const QUrl url(undotted, QUrl::StrictMode);
    if (!isHttpUrl(url) || (undotted != value && !QHostAddress(url.host()).isNull()))
        return QStringLiteral("[service] 中 cookieUrl 不是 http(s) 网址：%1").arg(value);
    target = value;
    return QString();
}

void readText(const QSettings& ini, const char* key, QString& target) {
    const QString value = ini.value(QLatin1String(key)).toString().trimmed();
    if (!value.isEmpty())
        target = value;
}

// The lines of an INI file: blank, comments (";" or "#"), "[section]" or "key=value".
// Anything else, or bytes that are no UTF-8 text, is not a settings file at all.
QString syntaxProblem(const QByteArray& bytes) {
    if (bytes.size() > kMaxFileBytes)
        return QStringLiteral("文件过大，不是设置文件");
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(0)))
        return QStringLiteral("文件不是文本，无法解析");
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() > 2)
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && !line.left(equals).trimmed().isEmpty())
            continue;
        return QStringLiteral("第 %1 行无法解析：%2").arg(i + 1).arg(line.left(40));
    }
    return QString();
}

QString readService(QSettings& ini, Settings& s) {
    if (!ini.childGroups().contains(QStringLiteral("service")))
        return QStringLiteral("缺少 [service] 部分（服务地址）");
    ini.beginGroup(QStringLiteral("service"));
    QString problem;
    for (const auto& [key, target] : {std::pair<const char*, QString*>{"drive", &s.drive},
                                      {"account", &s.account},
                                      {"payment", &s.payment},
                                      {"webHome", &s.webHome}}) {
        if (problem.isEmpty())
            problem = readOrigin(ini, key, *target);
    }
    if (problem.isEmpty())
        problem = readCookieUrl(ini, s.cookieUrl);
    if (problem.isEmpty())
        problem = readUrl(ini, "probeUrl", s.probeUrl);
    ini.endGroup();
    return problem;
}

// The certificate file must hold a PEM certificate; whether each is a sound one the network
// set-up finds out when it loads them.
QString readCaFile(const QSettings& ini, const QString& settingsFile, QString& target) {
    const QString value = ini.value(QStringLiteral("caFile")).toString().trimmed();
    if (value.isEmpty())
        return QString();
    const QString path = QFileInfo(settingsFile).absoluteDir().absoluteFilePath(value);
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("[network] 中 caFile 无法读取：%1").arg(value);
    if (!file.read(kMaxFileBytes).contains("-----BEGIN CERTIFICATE-----"))
        return QStringLiteral("[network] 中 caFile 不含 PEM 证书：%1").arg(value);
    target = path;
    return QString();
}

QString readNetwork(QSettings& ini, const QString& settingsFile, Settings& s) {
    ini.beginGroup(QStringLiteral("network"));
    const QString plain = ini.value(QStringLiteral("allowPlainHttp")).toString().trimmed();
    QString problem;
    if (plain == QLatin1String("true"))
        s.allowPlainHttp = true;
    else if (!plain.isEmpty() && plain != QLatin1String("false"))
        problem = QStringLiteral("[network] 中 allowPlainHttp 应为 true 或 false：%1").arg(plain);
    if (problem.isEmpty())
        problem = readCaFile(ini, settingsFile, s.caFile);
    const QString proxy = ini.value(QStringLiteral("proxy")).toString().trimmed();
    if (problem.isEmpty())
        problem = DkNetworkProxy::problemWith(proxy);
    if (!proxy.isEmpty())
        s.proxy = proxy;
    // A list that QSettings split at its commas is one list again.
    s.noProxy = ini.value(QStringLiteral("noProxy")).toStringList().join(QLatin1Char(','));
    ini.endGroup();
    return problem;
}

// Sign-ins and the session travel to these: in the clear only on loopback, or when chosen.
QString plainHttpProblem(const Settings& s) {
    if (s.allowPlainHttp)
        return QString();
    for (const auto& [key, value] : {std::pair<const char*, QString>{"drive", s.drive},
                                     {"account", s.account},
                                     {"payment", s.payment},
                                     {"webHome", s.webHome},
                                     {"cookieUrl", s.cookieUrl}}) {
        const QUrl url(withoutDomainDot(value));
        if (url.scheme() == QLatin1String("http") && !isLoopbackHost(url.host()))
            return QStringLiteral("[service] 中 %1 是未加密的 http 地址：%2。本机以外的服务请使用 https，"
                                  "或在 [network] 中设置 allowPlainHttp=true")
                .arg(QLatin1String(key), value);
    }
    return QString();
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

// Why file cannot be used, or empty when s now holds what it says.
QString readFile(const QString& file, Settings& s) {
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("文件不存在");
    QFile input(file);
    if (info.isDir() || !input.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取该文件");
    if (QString problem = syntaxProblem(input.read(kMaxFileBytes + 1)); !problem.isEmpty())
        return problem;
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return QStringLiteral("文件格式错误，无法解析");
    if (QString problem = readService(ini, s); !problem.isEmpty())
        return problem;
    ini.beginGroup(QStringLiteral("keys"));
    readText(ini, "wechatAppId", s.weChatAppId);
    readText(ini, "statisticsAppKey", s.statisticsAppKey);
    ini.endGroup();
    if (QString problem = readNetwork(ini, file, s); !problem.isEmpty())
        return problem;
    return plainHttpProblem(s);
}

// A file that is there but cannot be used, or a file named explicitly that is not there, is a
// problem the client reports: it never falls back to other hosts without a word.
Settings load() {
    const QString file = findSettingsFile();
    if (file.isEmpty())
        return Settings{};
    Settings s;
    const QString problem = readFile(file, s);
    if (!problem.isEmpty())
        s = Settings{}; // nothing of a file that cannot be used
    s.file = file;
    s.problem = problem;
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
QString settingsProblem() {
    return settings().problem;
}

QString caFile() {
    return settings().caFile;
}
bool allowPlainHttp() {
    return settings().allowPlainHttp;
}
QString proxySetting() {
    return settings().proxy;
}
QString noProxySetting() {
    return settings().noProxy;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255 || part.size() > 3)
            return false;
    }
    return true;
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
