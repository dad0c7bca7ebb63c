#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QUrl>

/**
 * Stands in for the desktop's handlers of URL schemes:
 * QDesktopServices::setUrlHandler(scheme, &recorder, "open") makes every URL of that scheme
 * that the code under test asks the desktop to open land here, from any thread.
 */
class ZebTestUrlRecorder final : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls() const {
        QMutexLocker locker(&m_mutex);
        return m_urls;
    }
    void clear() {
        QMutexLocker locker(&m_mutex);
        m_urls.clear();
    }

public slots:
    void open(const QUrl& url) {
        QMutexLocker locker(&m_mutex);
        m_urls.append(url);
    }

private:
    mutable QMutex m_mutex;
    QList<QUrl> m_urls;
};
