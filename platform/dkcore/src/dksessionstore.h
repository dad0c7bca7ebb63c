#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

namespace DkCore {

/**
 * Keeps one secret, the session's unless another key is given, in the desktop's Secret
 * Service (through QtKeychain), never in a file of ours. Operations run one after another on the store's
 * thread (the GUI thread). When the keyring does not answer, an operation is tried once more after
 * retryDelayMs; when it fails again the store turns memory-only for the rest of the
 * process: reads find nothing, writes and removals do nothing, and the log says why
 * (without the secret).
 */
class DkSessionStore final : public QObject {
    Q_OBJECT
public:
    using ReadDone = std::function<void(const QByteArray& secret)>; // empty: nothing stored

    explicit DkSessionStore(QObject* parent = nullptr, const QString& key = QStringLiteral("session"));

    void read(ReadDone done);
    void write(const QByteArray& secret);
    void remove();

    /** Runs a local event loop until the queued operations are done or timeoutMs passed. */
    void waitIdle(int timeoutMs);

    bool isMemoryOnly() const { return m_memoryOnly; }
    void setRetryDelay(int ms) { m_retryDelayMs = ms; }

signals:
    /** All queued operations have finished. */
    void idle();

private:
    enum class Kind { Read, Write, Remove };
    struct Operation {
        Kind kind = Kind::Read;
        QByteArray secret;
        ReadDone done;
        int attempt = 0;
    };

    void enqueue(Operation op);
    void runNext();
    void finishCurrent(bool keyringAnswered, const QByteArray& secret, const QString& why);

    QString m_key;
    std::deque<Operation> m_queue;
    bool m_running = false;
    bool m_memoryOnly = false;
    int m_retryDelayMs = 1500;
};

} // namespace DkCore
