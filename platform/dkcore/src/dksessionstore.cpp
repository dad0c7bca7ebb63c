#include "dksessionstore.h"

#include "dklog.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace DkCore {

namespace {

const char kService[] = "ZEBDocs";

// Answers that say the keyring itself is missing or broken, as opposed to "no entry".
bool keyringUnavailable(QKeychain::Error error) {
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

DkSessionStore::DkSessionStore(QObject* parent, const QString& key)
    : QObject(parent)
    , m_key(key) {}

void DkSessionStore::read(ReadDone done) {
    Operation op;
    op.kind = Kind::Read;
    op.done = std::move(done);
    enqueue(std::move(op));
}

void DkSessionStore::write(const QByteArray& secret) {
    Operation op;
    op.kind = Kind::Write;
    op.secret = secret;
    enqueue(std::move(op));
}

void DkSessionStore::remove() {
    Operation op;
    op.kind = Kind::Remove;
    enqueue(std::move(op));
}

void DkSessionStore::waitIdle(int timeoutMs) {
    if (!m_running)
        return;
    QEventLoop loop;
    connect(this, &DkSessionStore::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DkSessionStore::enqueue(Operation op) {
    m_queue.push_back(std::move(op));
    if (!m_running)
        runNext();
}

void DkSessionStore::runNext() {
    if (m_queue.empty()) {
        m_running = false;
        emit idle();
        return;
    }
    m_running = true;
    Operation& op = m_queue.front();
    if (m_memoryOnly) {
        // Answer asynchronously, as the keyring would.
        QTimer::singleShot(0, this, [this] { finishCurrent(true, {}, {}); });
        return;
    }
    QKeychain::Job* job = nullptr;
    switch (op.kind) {
    case Kind::Read:
        job = new QKeychain::ReadPasswordJob(QLatin1String(kService), this);
        break;
    case Kind::Write: {
        auto* write = new QKeychain::WritePasswordJob(QLatin1String(kService), this);
        write->setBinaryData(op.secret);
        job = write;
        break;
    }
    case Kind::Remove:
        job = new QKeychain::DeletePasswordJob(QLatin1String(kService), this);
        break;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* done) {
        QByteArray secret;
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && !done->error())
            secret = read->binaryData();
        finishCurrent(!keyringUnavailable(done->error()), secret, done->errorString());
    });
    job->start();
}

void DkSessionStore::finishCurrent(bool keyringAnswered, const QByteArray& secret, const QString& why) {
    Operation& op = m_queue.front();
    if (!keyringAnswered) {
        if (op.attempt == 0) {
            ++op.attempt;
            DkAllCommon::writeLog(
                QStringLiteral("%1 store: keyring not answering (%2), trying again").arg(m_key, why));
            QTimer::singleShot(m_retryDelayMs, this, &DkSessionStore::runNext);
            return;
        }
        m_memoryOnly = true;
        DkAllCommon::writeLog(QStringLiteral("%1 store: no keyring service (%2); kept in memory only, "
                                             "it is asked for again at the next start")
                                  .arg(m_key, why));
    }
    Operation finished = std::move(op);
    m_queue.pop_front();
    if (finished.kind == Kind::Read && finished.done)
        finished.done(keyringAnswered ? secret : QByteArray());
    runNext();
}

} // namespace DkCore
