#pragma once

#include "idkproxyauthenticator.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <functional>
#include <memory>

namespace DkCore {

/**
 * The one place that answers the proxies' requests for credentials, for the engine and every
 * network access manager of the process. Per proxy ("host:port"): the credentials given or
 * kept from an earlier run are handed out without asking; the user is asked only when there
 * are none or the proxy refused them, once for all the requests waiting at that time, and one
 * dialog at a time across proxies. What the user gives is kept by the keeper (the keyring),
 * credentials a proxy refused are dropped from it. Lives on the GUI thread; other threads'
 * questions wait for the GUI thread's answer. close() (the application ends) answers every
 * waiting question with "none"; later ones get the credentials known by then, or none, and
 * nobody is asked any more.
 */
class DkProxyLogins final : public QObject, public IDkProxyAuthenticator {
    Q_OBJECT
public:
    /** Asks the user; done(true, login) with what the user typed, done(false, {}) when declined. */
    class Asker {
    public:
        using Done = std::function<void(bool accepted, const DkProxyLogin& login)>;
        virtual ~Asker() = default;
        /** user: the name to offer; refused: the proxy refused what was given before. */
        virtual void ask(const QString& hostPort, const QString& user, bool refused, Done done) = 0;
        /** Closes an open question without an answer (done is not called any more). */
        virtual void dismiss() = 0;
    };
    /** Keeps credentials between runs, per proxy. */
    class Keeper {
    public:
        virtual ~Keeper() = default;
        /** done with the kept credentials, empty when there are none. */
        virtual void read(const QString& hostPort, std::function<void(const DkProxyLogin&)> done) = 0;
        virtual void write(const QString& hostPort, const DkProxyLogin& login) = 0;
        virtual void remove(const QString& hostPort) = 0;
    };

    DkProxyLogins(std::unique_ptr<Asker> asker, std::unique_ptr<Keeper> keeper, QObject* parent = nullptr);
    ~DkProxyLogins() override;

    bool loginFor(const QString& hostPort, const DkProxyLogin& tried, DkProxyLogin& login) override;
    void close();

signals:
    /** A proxy's state moved on (read from the keeper, answered by the user) or close(). */
    void changed();

private:
    using Answer = std::function<void(bool ok, const DkProxyLogin& login)>;
    struct Waiter {
        DkProxyLogin tried;
        Answer answer;
    };
    struct Proxy {
        bool loaded = false;
        bool asking = false; // a question to the user is open or queued
        bool refused = false;
        DkProxyLogin current;
        QString lastUser;
        QList<Waiter> reading; // waiting for the keeper
        QList<Answer> waiting; // waiting for the user
    };
    /** A question of another thread, answered on the GUI thread. */
    struct Question {
        QSemaphore answered;
        bool ok = false;
        DkProxyLogin login;
    };

    /** Answers through answer, now or once the keeper or the user has; GUI thread. */
    void request(const QString& hostPort, const DkProxyLogin& tried, Answer answer);
    void decide(const QString& hostPort, const DkProxyLogin& tried, Answer answer);
    bool answerForThread(const QString& hostPort, const DkProxyLogin& tried, DkProxyLogin& login);
    void askNext();
    void userAnswered(const QString& hostPort, bool accepted, const DkProxyLogin& given);
    void setCurrent(const QString& hostPort, const DkProxyLogin& login);

    std::unique_ptr<Asker> m_asker;
    std::unique_ptr<Keeper> m_keeper;
    QHash<QString, Proxy> m_proxies;
    QList<QString> m_queue; // proxies waiting for their question
    bool m_questionOpen = false;

    QMutex m_mutex; // guards what other threads touch
    bool m_closed = false;
    QList<std::shared_ptr<Question>> m_questions;
    QHash<QString, DkProxyLogin> m_known; // each proxy's current credentials, for after close()
};

} // namespace DkCore
