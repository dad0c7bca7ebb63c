#include "dknetworksetup.h"

#include "dklog.h"
#include "dksettings.h"

#include <QSslCertificate>
#include <QSslConfiguration>

QString DkNetworkSetup::applyTrust() {
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    const QString file = DkAllCommon::caFile();
    if (!file.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(file, QSsl::Pem);
        if (extra.isEmpty())
            return QStringLiteral("[network] 中 caFile 没有可用的证书：%1").arg(file);
        authorities += extra;
        DkAllCommon::writeLog(
            QStringLiteral("network: %1 certificate authorities of %2 trusted besides the system's")
                .arg(extra.size())
                .arg(file));
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(authorities);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return QString();
}
