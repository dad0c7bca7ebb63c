#pragma once

#include <QByteArray>
#include <QString>

/**
 * The usage events of the client and the identity values behind them. Each report
 * goes through DkTallyInfo::instance(); without the statistics library it does nothing.
 */
namespace DkAllCommon {

/** "infoGUID" from the registry, created ("{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}") at the first call. */
QByteArray getInstallGuid();
/** Counts this start in "AppStartTime" at the first call of the process; true when it is the first. */
bool isFirstStart();
/** The install-GUID format for 16 GUID bytes: third group lower case, the others upper case. */
QByteArray formatInstallGuid(const QByteArray& uuidBytes);

void reportClientBreakdown();
void reportToastShow();
void reportTabbarClick(const QString& type);
void reportPersonalPanelClick(const QString& type);
void reportLoginShow(const QString& type);
void reportLoginSuccess(const QString& type, bool isNew, qint64 durationMs);
void reportLoginFail(const QString& type, const QString& errorCode);
void reportAppStart();
void reportAppEnd(int msecs);
void reportAccountChanged();

} // namespace DkAllCommon
