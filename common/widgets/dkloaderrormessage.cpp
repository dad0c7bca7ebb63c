#include "dkloaderrormessage.h"

#include "dkdisplayscale.h"
#include "dknetworkproxy.h"
#include "dksettings.h"

#include <QLabel>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;

namespace {

// The engine's network error codes (its own values, negative), by what a user can do about
// them. Codes not listed get the general sentence.
struct ErrorClass {
    std::initializer_list<int> codes;
    const char* sentence;
};

const ErrorClass kClasses[] = {
    // CONNECTION_REFUSED, CONNECTION_FAILED, ADDRESS_UNREACHABLE, TUNNEL_CONNECTION_FAILED,
    // PROXY_CONNECTION_FAILED, EMPTY_RESPONSE
    {{-102, -104, -109, -111, -130, -324}, "无法连接到服务，请稍后重试"},
    // INTERNET_DISCONNECTED, NETWORK_CHANGED, NETWORK_ACCESS_DENIED
    {{-106, -21, -138}, "网络未连接，请检查网络后重试"},
    // NAME_NOT_RESOLVED, ADDRESS_INVALID, NAME_RESOLUTION_FAILED
    {{-105, -108, -137}, "找不到服务的地址，请检查网络设置"},
    // CONNECTION_CLOSED, CONNECTION_RESET, CONNECTION_ABORTED
    {{-100, -101, -103}, "连接被中断，请重试"},
    // TIMED_OUT, CONNECTION_TIMED_OUT
    {{-7, -118}, "连接超时，请稍后重试"},
};

// SSL_PROTOCOL_ERROR .. SSL_RENEGOTIATION_REQUESTED and the other handshake failures, and
// every CERT_ error (-200 to -299), INSECURE_RESPONSE.
bool isCertificateError(int code) {
    return (code <= -200 && code >= -299) || code == -107 || code == -110 || code == -112 || code == -113 ||
           code == -114 || code == -117 || code == -123 || code == -125 || code == -501;
}

} // namespace

DkLoadErrorMessage::DkLoadErrorMessage(QWidget* parent, int maxWidth, int minHeight)
    : QWidget(parent)
    , m_maxWidth(static_cast<int>(dpiScaled(maxWidth)))
    , m_minHeight(static_cast<int>(dpiScaled(minHeight))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(dpiScaled(4)));
    layout->addStretch(1);
    m_sentence = new QLabel(QStringLiteral("网络连接异常，请稍后重试"), this);
    m_sentence->setAlignment(Qt::AlignCenter);
    m_sentence->setWordWrap(true);
    m_sentence->setStyleSheet(DkAllCommon::fontStyleSheet(16, 0x3C414B));
    layout->addWidget(m_sentence);
    m_detail = new QLabel(this);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->setStyleSheet(DkAllCommon::fontStyleSheet(12, 0x9A9FAB));
    m_detail->hide();
    layout->addWidget(m_detail);
    layout->addStretch(1);
    layOut(m_maxWidth);
}

QString DkLoadErrorMessage::sentenceFor(int errorCode) {
    // PROXY_CONNECTION_FAILED; PROXY_AUTH_REQUESTED, PROXY_AUTH_UNSUPPORTED (no credentials
    // given or none it takes): the proxy the service's pages go through, by name.
    if (errorCode == -130 || errorCode == -127 || errorCode == -115) {
        const QString proxy = DkNetworkProxy::nameFor(QUrl(DkAllCommon::accountOrigin()));
        if (!proxy.isEmpty())
            return errorCode == -130
                       ? QStringLiteral("无法连接到代理服务器 %1，请检查代理设置").arg(proxy)
                       : QStringLiteral("代理服务器 %1 需要用户名和密码，请重试或检查代理设置").arg(proxy);
    }
    if (isCertificateError(errorCode))
        return QStringLiteral("服务的安全证书有问题，无法安全连接");
    for (const ErrorClass& errorClass : kClasses) {
        for (int code : errorClass.codes) {
            if (code == errorCode)
                return QString::fromUtf8(errorClass.sentence);
        }
    }
    return QStringLiteral("网络连接异常，请稍后重试");
}

QString DkLoadErrorMessage::detailFor(int errorCode, const QString& engineText) {
    const QString code = QStringLiteral("(%1)").arg(errorCode);
    return engineText.trimmed().isEmpty() ? QStringLiteral("错误代码 ") + code
                                          : engineText.trimmed() + QLatin1Char(' ') + code;
}

void DkLoadErrorMessage::setLoadError(int errorCode, const QString& engineText) {
    setTexts(sentenceFor(errorCode), detailFor(errorCode, engineText));
}

void DkLoadErrorMessage::setTexts(const QString& sentence, const QString& detail) {
    m_sentence->setText(sentence);
    // A code is one long word: it may wrap after each of its "_" and "::" on a narrow page.
    QString breakable = detail;
    breakable.replace(QLatin1Char('_'), QStringLiteral("_\u200B"))
        .replace(QStringLiteral("::"), QStringLiteral("::\u200B"));
    m_detail->setText(breakable);
    m_detail->setVisible(!detail.isEmpty());
    layOut(parentWidget() ? parentWidget()->width() : m_maxWidth);
}

QString DkLoadErrorMessage::sentence() const {
    return m_sentence->text();
}

QString DkLoadErrorMessage::detail() const {
    return m_detail->isHidden() ? QString() : m_detail->text().remove(QChar(0x200B));
}

void DkLoadErrorMessage::layOut(int availableWidth) {
    const int width = qMax(1, qMin(m_maxWidth, availableWidth));
    int height = m_sentence->heightForWidth(width);
    if (!m_detail->isHidden())
        height += layout()->spacing() + m_detail->heightForWidth(width);
    setFixedSize(width, qMax(m_minHeight, height));
}
