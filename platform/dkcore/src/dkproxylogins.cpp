/*
 * Answers requests for proxy credentials from what is known, then from the keeper, then by asking
 * the user. request() loads the kept login once per proxy, decide() answers or queues, askNext()
 * opens one question at a time, and userAnswered() serves everyone who waited. This state belongs
 * to the object's own thread; other threads post their request there and block on a semaphore,
 * sharing only m_questions, m_known and m_closed under the mutex. close() ends all waiting, and
 * afterwards only logins already known are given.
 */
#include "dkproxylogins.h"

#include "dklog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>

namespace DkCore {

DkProxyLogins::DkProxyLogins(std::unique_ptr<Asker> asker, std::unique_ptr<Keeper> keeper, QObject* parent)
    : QObject(parent)
    , m_asker(std::move(asker))
    , m_keeper(std::move(keeper)) {
    // Threads of a pool the shut-down waits for may be waiting for an answer.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DkProxyLogins::close);
}

DkProxyLogins::~DkProxyLogins() {
    close();
}

bool DkProxyLogins::loginFor(const QString& hostPort, const DkProxyLogin& tried, DkProxyLogin& login) {
    if (QThread::currentThread() != thread())
        return answerForThread(hostPort, tried, login);
    // The caller (the engine, a manager of this thread) needs the answer before it returns.
    bool answered = false;
    bool ok = false;
    // The callback writes to locals of this call, so the function may not return before it has
    // run; the loop below sees to that.
    request(hostPort, tried, [&](bool given, const DkProxyLogin& answer) {
        answered = true;
        ok = given;
        login = answer;
    });
    // changed() may concern another proxy, so the loop runs again until this request has its
    // answer.
    while (!answered) {
        QEventLoop loop;
        bool moved = false;
        connect(this, &DkProxyLogins::changed, &loop, [&] {
            moved = true;
            loop.quit();
        });
        loop.exec();
        // Left without a change: the application is leaving its event loops.
        if (!moved) {
            DkAllCommon::writeLog(QStringLiteral("network: the application ends, proxy questions closed"));
            close();
        }
    }
    return ok;
}

// Blocks the calling thread until the object's thread or close() releases the question.
bool DkProxyLogins::answerForThread(const QString& hostPort, const DkProxyLogin& tried, DkProxyLogin& login) {
    auto question = std::make_shared<Question>();
    {
        QMutexLocker lock(&m_mutex);
        // Checked and appended under one lock: a question added after close() has taken the list
        // would never be released.
        if (m_closed) {
            // The GUI thread answers no more: what it knew still serves the last requests.
            login = m_known.value(hostPort);
            return !login.isEmpty() && login != tried;
        }
        m_questions.append(question);
    }
    auto release = [this, question](bool ok, const DkProxyLogin& answer) {
        QMutexLocker lock(&m_mutex);
        // Whoever takes the question out of the list releases it, so the semaphore is released
        // only once, whether the answer or close() comes first.
        if (!m_questions.removeOne(question))
            return; // close() released it
        question->ok = ok;
        question->login = answer;
        question->answered.release();
    };
    QMetaObject::invokeMethod(
        this, [this, hostPort, tried, release] { request(hostPort, tried, release); }, Qt::QueuedConnection);
    question->answered.acquire();
    login = question->login;
    return question->ok;
}

// The first request for a proxy starts the keeper's read; those that arrive meanwhile join its
// list and are decided together when the read ends.
void DkProxyLogins::request(const QString& hostPort, const DkProxyLogin& tried, Answer answer) {
    Proxy& proxy = m_proxies[hostPort];
    if (proxy.loaded || m_closed) {
        decide(hostPort, tried, std::move(answer));
        return;
    }
    proxy.reading.append({tried, std::move(answer)});
    if (proxy.reading.size() > 1)
        return;
    m_keeper->read(hostPort, [this, hostPort](const DkProxyLogin& kept) {
        Proxy& proxy = m_proxies[hostPort];
        proxy.loaded = true;
        if (proxy.current.isEmpty() && !kept.user.isEmpty()) {
            setCurrent(hostPort, kept);
            proxy.lastUser = kept.user;
        }
        // The list is taken out first, since an answer may bring in new requests while it is
        // walked.
        const QList<Waiter> reading = std::exchange(proxy.reading, {});
        for (const Waiter& waiter : reading)
            decide(hostPort, waiter.tried, waiter.answer);
        emit changed();
    });
}

void DkProxyLogins::decide(const QString& hostPort, const DkProxyLogin& tried, Answer answer) {
    Proxy& proxy = m_proxies[hostPort];
    // Only the login now in use can be marked as refused. If two requests failed with an old login
    // and the first has already led to a new one, the second simply gets the new one without
    // another question.
    if (!tried.isEmpty() && tried == proxy.current) {
        DkAllCommon::writeLog(
            QStringLiteral("network: proxy %1 refused the credentials given").arg(hostPort));
        setCurrent(hostPort, DkProxyLogin());
        proxy.refused = true;
        m_keeper->remove(hostPort);
    }
    if (!proxy.current.isEmpty()) {
        answer(true, proxy.current);
        return;
    }
    if (m_closed) {
        answer(false, {});
        return;
    }
    proxy.waiting.append(std::move(answer));
    // One question per proxy, however many requests wait for it.
    if (proxy.asking)
        return;
    proxy.asking = true;
    m_queue.append(hostPort);
    askNext();
}

// Opens the next question only when none is open, so the user sees one proxy at a time in the
// order they were queued.
void DkProxyLogins::askNext() {
    if (m_questionOpen || m_queue.isEmpty() || m_closed)
        return;
    const QString hostPort = m_queue.takeFirst();
    const Proxy& proxy = m_proxies[hostPort];
    m_questionOpen = true;
    DkAllCommon::writeLog(
        QStringLiteral("network: proxy %1 asks for credentials%2")
            .arg(hostPort, proxy.refused ? QStringLiteral(" again, it refused those given") : QString()));
    m_asker->ask(hostPort, proxy.lastUser, proxy.refused,
                 [this, hostPort](bool accepted, const DkProxyLogin& given) {
                     userAnswered(hostPort, accepted, given);
                 });
}

void DkProxyLogins::userAnswered(const QString& hostPort, bool accepted, const DkProxyLogin& given) {
    Proxy& proxy = m_proxies[hostPort];
    proxy.asking = false;
    proxy.refused = false;
    // An accepted answer without a user name counts as declined, and nothing is written to the
    // keeper.
    const bool ok = accepted && !given.user.isEmpty();
    if (ok) {
        setCurrent(hostPort, given);
        proxy.lastUser = given.user;
        m_keeper->write(hostPort, given);
    }
    DkAllCommon::writeLog(
        QStringLiteral("network: credentials for proxy %1 %2").arg(hostPort, ok ? "given" : "declined"));
    // A declined question answers only the requests waiting for it: a later one asks again.
    const QList<Answer> waiting = std::exchange(proxy.waiting, {});
    for (const Answer& answer : waiting)
        answer(ok, ok ? given : DkProxyLogin());
    // Cleared only after the answers have gone out: a callback that asks again merely joins the
    // queue, and askNext() below opens the next question.
    m_questionOpen = false;
    emit changed();
    askNext();
}

// Writes the login twice: to m_proxies for the object's own thread, and under the lock to m_known,
// which other threads read after close().
void DkProxyLogins::setCurrent(const QString& hostPort, const DkProxyLogin& login) {
    m_proxies[hostPort].current = login;
    QMutexLocker lock(&m_mutex);
    m_known.insert(hostPort, login);
}

// Runs at aboutToQuit and again from the destructor, where the second call returns at once. The
// list is swapped out under the lock, so a late answer no longer finds its question and does
// nothing.
void DkProxyLogins::close() {
    QList<std::shared_ptr<Question>> questions;
    {
        QMutexLocker lock(&m_mutex);
        if (m_closed)
            return;
        m_closed = true;
        questions.swap(m_questions);
    }
    for (const std::shared_ptr<Question>& question : questions)
        question->answered.release();
    if (m_questionOpen)
        m_asker->dismiss();
    m_questionOpen = false;
    m_queue.clear();
    // Everyone still waiting is told no, which also lets a loginFor() on this thread leave its
    // loop once changed() is emitted.
    for (Proxy& proxy : m_proxies) {
        const QList<Waiter> reading = std::exchange(proxy.reading, {});
        for (const Waiter& waiter : reading)
            waiter.answer(false, {});
        const QList<Answer> waiting = std::exchange(proxy.waiting, {});
        for (const Answer& answer : waiting)
            answer(false, {});
    }
    emit changed();
}

} // namespace DkCore
