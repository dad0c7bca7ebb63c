#include "dkusagereports.h"

#include "dkosregistry.h"
#include "dktallyinfo.h"

#include <QUuid>
#include <cstdio>
#include <limits>

namespace DkAllCommon {

namespace {

const QString kInfoGuid = QStringLiteral("infoGUID");
const QString kAppStartTime = QStringLiteral("AppStartTime");
constexpr int kRegistryBufferBytes = 260;

QString readRegistryText(const QString& name) {
    const QString value = DkOs::readRegistryValue(name);
    return value.toUtf8().size() < kRegistryBufferBytes ? value : QString();
}

bool countStart() {
    const QString stored = readRegistryText(kAppStartTime);
    int digits = 0;
    while (digits < stored.size() && stored.at(digits).isDigit() && stored.at(digits).unicode() < 128)
        ++digits;
    bool ok = false;
    qint64 count = stored.left(digits).toLongLong(&ok);
    if (!ok || count < 0 || count >= std::numeric_limits<int>::max())
        count = 0;
    ++count;
    DkOs::writeRegistryValue(kAppStartTime, QString::number(count));
    return count == 1;
}

} // namespace

QByteArray formatInstallGuid(const QByteArray& uuidBytes) {
    if (uuidBytes.size() != 16)
        return QByteArray();
    const auto* b = reinterpret_cast<const unsigned char*>(uuidBytes.constData());
    char text[64];
    std::snprintf(text, sizeof(text),
                  "{%02X%02X%02X%02X-%02X%02X-%02x%02x-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return QByteArray(text);
}

QByteArray getInstallGuid() {
    const QString stored = readRegistryText(kInfoGuid);
    if (!stored.isEmpty())
        return stored.toUtf8();
    const QByteArray guid = formatInstallGuid(QUuid::createUuid().toRfc4122());
    if (guid.isEmpty())
        return QByteArray();
    DkOs::writeRegistryValue(kInfoGuid, QString::fromLatin1(guid));
    return guid;
}

bool isFirstStart() {
    static const bool first = countStart();
    return first;
}

void reportClientBreakdown() {
    DkTallyInfo::instance()->sendCommonEvent(QStringLiteral("client_breakdown"), {});
}

void reportToastShow() {
    DkTallyInfo::instance()->sendCommonEvent(QStringLiteral("toast_show"), {});
}

void reportTabbarClick(const QString& type) {
    DkTallyInfo::instance()->sendCommonEvent(QStringLiteral("tabbar_click"),
                                             {{QStringLiteral("type"), type}});
}

void reportPersonalPanelClick(const QString& type) {
    DkTallyInfo::instance()->sendCommonEvent(QStringLiteral("personalpanel_click"),
                                             {{QStringLiteral("type"), type}});
}

void reportLoginShow(const QString& type) {
    DkTallyInfo::instance()->sendCommonEvent(QStringLiteral("login_show"), {{QStringLiteral("type"), type}});
}

void reportLoginSuccess(const QString& type, bool isNew, qint64 durationMs) {
    DkTallyInfo::instance()->sendCommonEvent(
        QStringLiteral("login_success"),
        {{QStringLiteral("type"), type},
         {QStringLiteral("new"), isNew ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("duration"), QString::number(durationMs)}});
}

void reportLoginFail(const QString& type, const QString& errorCode) {
    DkTallyInfo::instance()->sendCommonEvent(
        QStringLiteral("login_fail"),
        {{QStringLiteral("type"), type}, {QStringLiteral("errorcode"), errorCode}});
}

void reportAppStart() {
    const bool first = isFirstStart();
    DkTallyInfo::instance()->sendAppStart(first, QStringLiteral("1"));
}

void reportAppEnd(int msecs) {
    DkTallyInfo::instance()->sendAppEnd(qint64(msecs));
}

void reportAccountChanged() {
    DkTallyInfo::instance()->updateAccountId();
}

} // namespace DkAllCommon
