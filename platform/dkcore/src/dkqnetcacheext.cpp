#include "dkqnetcacheext.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

namespace DkCore {

void DkQNetCacheExt::setExtraWorkFunc(ExtraWorkFunc func) {
    m_extraWork = std::move(func);
}

std::shared_ptr<IDkQNetCacheData> DkQNetCacheExt::getExtraData() const {
    return m_extraData;
}

void DkQNetCacheExt::onCached(const DkQNetCacheInfo& info) {
    m_extraData.reset();
    if (!m_extraWork || !info.success) {
        finish(info);
        return;
    }
    // The work runs on the global pool; its result comes back through the application
    // object's thread (the GUI thread), where this cache lives.
    std::weak_ptr<bool> alive = aliveFlag();
    const quint64 expected = generation();
    ExtraWorkFunc work = m_extraWork;
    (void)QtConcurrent::run([this, alive, expected, work, info] {
        std::shared_ptr<IDkQNetCacheData> data = work(info);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, expected, info, data] {
                const auto stillAlive = alive.lock();
                if (!stillAlive || !*stillAlive || expected != generation())
                    return;
                m_extraData = data;
                finish(info);
            },
            Qt::QueuedConnection);
    });
}

} // namespace DkCore
