#pragma once

#include <QObject>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace DkCef {

/** The one network access object of this library, created on first use. */
class DkNetwork final : public QObject {
    Q_OBJECT

public:
    static DkNetwork* instance();

    /** Starts a plain GET of url (no extra headers); the caller owns the reply. */
    QNetworkReply* get(const QString& url);

private:
    DkNetwork();

    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace DkCef
