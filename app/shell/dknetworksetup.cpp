#include "dknetworksetup.h"

#include "dklog.h"
#include "dksettings.h"

#include <QSslCertificate>
#include <QSslConfiguration>

QString DkNetworkSetup::applyTrust() {
    // Without a CA file Qt's default already trusts the system's authorities, read only at
    // the first certificate check: reading them here (the TLS library and every file of the
    // system's store) would cost start-up tens of milliseconds before the engine starts.
    const QString file = DkAllCommon::caFile();
    if (file.isEmpty())
        return QString();
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(file, QSsl::Pem);
    if (extra.isEmpty())
        return QStringLiteral("[network] 中 caFile 没有可用的证书：%1").arg(file);
    DkAllCommon::writeLog(
        QStringLiteral("network: %1 certificate authorities of %2 trusted besides the system's")
            .arg(extra.size())
            .arg(file));
    const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates() + extra;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(authorities);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return QString();
}
