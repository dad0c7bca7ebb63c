// The rules of the one place that answers proxies' requests for credentials: the user is asked
// once for every request waiting at the time, one question at a time across proxies, again only
// when the proxy refused what was given (or kept), and never after close(); what the user gives
// is kept, what a proxy refused is dropped. A fake user and keyring; real threads.

#include "dkproxylogins.h"

#include <QHash>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>

using DkCore::DkProxyLogins;

namespace {

struct Question {
    QString proxy;
    QString user;
    bool refused = false;
};

/**
 * Answers each question with the next of its answers (none left: declines): on the next turn
 * of the event loop, or when answer() is called if manual.
 */
class FakeUser final : public DkProxyLogins::Asker {
public:
    explicit FakeUser(QList<std::optional<DkProxyLogin>> answers)
        : m_answers(std::move(answers)) {}

    void ask(const QString& hostPort, const QString& user, bool refused, Done done) override {
        if (m_done)
            ++overlapping;
        m_done = std::move(done);
        asked.append({hostPort, user, refused});
        if (onAsk)
            onAsk();
        if (!manual)
            QTimer::singleShot(0, [this] { answer(); });
    }
    void dismiss() override { m_done = nullptr; }

    void answer() {
        if (!m_done)
            return;
        const std::optional<DkProxyLogin> given = m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
        const Done done = std::exchange(m_done, nullptr);
        done(given.has_value(), given.value_or(DkProxyLogin()));
    }

    QList<Question> asked;
    int overlapping = 0;
    bool manual = false;
    std::function<void()> onAsk;

private:
    QList<std::optional<DkProxyLogin>> m_answers;
    Done m_done;
};

/** A keyring in memory that answers reads on the next turn of the event loop, as the real one does. */
class FakeKeyring final : public DkProxyLogins::Keeper {
public:
    void read(const QString& hostPort, std::function<void(const DkProxyLogin&)> done) override {
        const DkProxyLogin kept = entries.value(hostPort);
        QTimer::singleShot(0, [done, kept] { done(kept); });
    }
    void write(const QString& hostPort, const DkProxyLogin& login) override {
        entries.insert(hostPort, login);
    }
    void remove(const QString& hostPort) override { entries.remove(hostPort); }

    QHash<QString, DkProxyLogin> entries;
};

const QString kProxy = QStringLiteral("proxy.example:3128");
const QString kOther = QStringLiteral("10.0.0.1:8080");
const DkProxyLogin kWrong{QStringLiteral("li"), QStringLiteral("wrong")};
const DkProxyLogin kRight{QStringLiteral("li"), QStringLiteral("right")};

struct Fixture {
    explicit Fixture(QList<std::optional<DkProxyLogin>> answers) {
        auto user = std::make_unique<FakeUser>(std::move(answers));
        auto keyring = std::make_unique<FakeKeyring>();
        this->user = user.get();
        this->keyring = keyring.get();
        logins = std::make_unique<DkProxyLogins>(std::move(user), std::move(keyring));
    }
    /** One request's challenge, tried: what it sent before; the answer, or nullopt for none. */
    std::optional<DkProxyLogin> challenge(const QString& proxy, const DkProxyLogin& tried = {}) {
        DkProxyLogin login;
        if (!logins->loginFor(proxy, tried, login))
            return std::nullopt;
        return login;
    }

    FakeUser* user = nullptr;
    FakeKeyring* keyring = nullptr;
    std::unique_ptr<DkProxyLogins> logins;
};

} // namespace

class TestDkProxyLogins : public QObject {
    Q_OBJECT

private slots:
    void askedAgainOnlyAfterARefusal();
    void keptCredentialsUsedUntilRefused();
    void oneQuestionForTheRequestsWaiting();
    void threadsWaitForTheOneQuestion();
    void closeAnswersThoseWaiting();
};

void TestDkProxyLogins::askedAgainOnlyAfterARefusal() {
    Fixture f({kWrong, kRight, std::nullopt, kRight});
    QCOMPARE(f.challenge(kProxy), kWrong);
    QCOMPARE(f.keyring->entries.value(kProxy), kWrong);
    // Another stack's first challenge gets them without a question.
    QCOMPARE(f.challenge(kProxy), kWrong);
    QCOMPARE(f.user->asked.size(), 1);

    // The proxy refused them: asked again, offering the name, and the keyring drops them.
    f.user->onAsk = [&] { QVERIFY(!f.keyring->entries.contains(kProxy)); };
    QCOMPARE(f.challenge(kProxy, kWrong), kRight);
    QCOMPARE(f.user->asked.size(), 2);
    QCOMPARE(f.user->asked.at(1).user, kRight.user);
    QVERIFY(f.user->asked.at(1).refused);
    QCOMPARE(f.keyring->entries.value(kProxy), kRight);
    // A request that tried the refused ones late gets the new ones without a question.
    QCOMPARE(f.challenge(kProxy, kWrong), kRight);
    QCOMPARE(f.user->asked.size(), 2);

    // Refused again and declined: none; the next challenge asks anew.
    f.user->onAsk = nullptr;
    QCOMPARE(f.challenge(kProxy, kRight), std::nullopt);
    QVERIFY(!f.keyring->entries.contains(kProxy));
    QCOMPARE(f.challenge(kProxy), kRight);
    QCOMPARE(f.user->asked.size(), 4);
    QVERIFY(!f.user->asked.at(3).refused);
    QCOMPARE(f.user->overlapping, 0);
}

void TestDkProxyLogins::keptCredentialsUsedUntilRefused() {
    Fixture f({kRight});
    f.keyring->entries.insert(kProxy, kWrong);
    QCOMPARE(f.challenge(kProxy), kWrong);
    QCOMPARE(f.user->asked.size(), 0);
    QCOMPARE(f.challenge(kProxy, kWrong), kRight);
    QCOMPARE(f.user->asked.size(), 1);
    QVERIFY(f.user->asked.first().refused);
    QCOMPARE(f.keyring->entries.value(kProxy), kRight);
    // Each proxy has its own.
    QCOMPARE(f.challenge(kOther), std::nullopt);
    QCOMPARE(f.user->asked.size(), 2);
    QCOMPARE(f.user->asked.at(1).proxy, kOther);
}

void TestDkProxyLogins::oneQuestionForTheRequestsWaiting() {
    // While the first question is open: another request of the same proxy, which waits for
    // its answer, and a refusal by another proxy, whose question waits until the first's end.
    Fixture f({kRight, kRight});
    f.keyring->entries.insert(kOther, kWrong);
    QCOMPARE(f.challenge(kOther), kWrong);
    f.user->manual = true;
    std::optional<DkProxyLogin> second;
    std::optional<DkProxyLogin> other;
    f.user->onAsk = [&] {
        if (f.user->asked.size() > 1) {
            QTimer::singleShot(0, [&] { f.user->answer(); });
            return;
        }
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [&] { f.user->answer(); });
                other = f.challenge(kOther, kWrong);
            });
            second = f.challenge(kProxy);
        });
    };
    QCOMPARE(f.challenge(kProxy), kRight);
    QCOMPARE(second, kRight);
    QCOMPARE(other, kRight);
    QCOMPARE(f.user->asked.size(), 2);
    QCOMPARE(f.user->asked.at(0).proxy, kProxy);
    QCOMPARE(f.user->asked.at(1).proxy, kOther);
    QVERIFY(f.user->asked.at(1).refused);
    QCOMPARE(f.user->overlapping, 0);
}

void TestDkProxyLogins::threadsWaitForTheOneQuestion() {
    Fixture f({kRight});
    std::atomic<int> answered{0};
    QList<QThread*> threads;
    for (int i = 0; i < 6; ++i) {
        threads << QThread::create([&] {
            if (f.challenge(kProxy) == kRight)
                ++answered;
        });
        threads.last()->start();
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 6, 20000);
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(20000));
        delete thread;
    }
    QCOMPARE(f.user->asked.size(), 1);
}

void TestDkProxyLogins::closeAnswersThoseWaiting() {
    // The user does not answer; the application ends while a thread and the GUI thread wait.
    // What is known by then still serves the last requests, on any thread.
    Fixture f({kRight});
    f.keyring->entries.insert(kOther, kWrong);
    QCOMPARE(f.challenge(kOther), kWrong);
    f.user->manual = true;
    std::atomic<int> refused{0};
    f.user->onAsk = [&] {
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] { f.logins->close(); });
            if (!f.challenge(kProxy))
                ++refused;
        });
    };
    QThread* thread = QThread::create([&] {
        if (!f.challenge(kProxy))
            ++refused;
    });
    thread->start();
    QTRY_COMPARE_WITH_TIMEOUT(refused.load(), 2, 20000);
    QVERIFY(thread->wait(20000));
    delete thread;
    QCOMPARE(f.challenge(kProxy), std::nullopt);
    QCOMPARE(f.challenge(kOther), kWrong);
    std::optional<DkProxyLogin> fromThread;
    std::optional<DkProxyLogin> refusedFromThread = kWrong;
    QThread* late = QThread::create([&] {
        fromThread = f.challenge(kOther);
        refusedFromThread = f.challenge(kOther, kWrong);
    });
    late->start();
    QVERIFY(late->wait(20000));
    delete late;
    QCOMPARE(fromThread, kWrong);
    QCOMPARE(refusedFromThread, std::nullopt);
    QCOMPARE(f.user->asked.size(), 1);
}

QTEST_GUILESS_MAIN(TestDkProxyLogins)
#include "tst_dkproxylogins.moc"
