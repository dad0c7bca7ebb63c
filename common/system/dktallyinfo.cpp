#include "dktallyinfo.h"

#include "dkclientidentity.h"
#include "dkfolders.h"
#include "dkhdidmanager.h"
#include "dksettings.h"
#include "dkusagereports.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<QString()>& providerStorage() {
    static std::function<QString()> provider;
    return provider;
}

// The zero-terminated UTF-16 form the library takes.
const dc_char* utf16Of(const QString& value) {
    return reinterpret_cast<const dc_char*>(value.utf16());
}

} // namespace

DkTallyInfo* DkTallyInfo::instance() {
    static DkTallyInfo* const tally = new DkTallyInfo(defaultLibraryPath());
    return tally;
}

QString DkTallyInfo::defaultLibraryPath() {
    return DkAllCommon::libraryBesideExecutable(QStringLiteral("tallysdk"));
}

void DkTallyInfo::setAccountIdProvider(std::function<QString()> provider) {
    std::lock_guard<std::mutex> guard(providerMutex());
    providerStorage() = std::move(provider);
}

QString DkTallyInfo::accountId() {
    std::function<QString()> provider;
    {
        std::lock_guard<std::mutex> guard(providerMutex());
        provider = providerStorage();
    }
    return provider ? provider() : QString();
}

DkTallyInfo::DkTallyInfo(const QString& libraryPath, QObject* parent)
    : QObject(parent)
    , m_library(new QLibrary(libraryPath, this)) {
    if (!m_library->load())
        return;
    resolveEntryPoints();
    if (m_dcInit)
        callInit();
}

bool DkTallyInfo::isLoaded() const {
    return m_library->isLoaded();
}

void DkTallyInfo::resolveEntryPoints() {
    m_dcInit = reinterpret_cast<InitFn>(m_library->resolve("dc_Init"));
    m_dcUpdateAccountId = reinterpret_cast<UpdateAccountIdFn>(m_library->resolve("dc_UpdateAccountID"));
    m_dcCreateDataHandle = reinterpret_cast<CreateDataHandleFn>(m_library->resolve("dc_CreateDataHandle"));
    m_dcCloseDataHandle = reinterpret_cast<CloseDataHandleFn>(m_library->resolve("dc_CloseDataHandle"));
    m_dcAddKeyValue = reinterpret_cast<AddKeyValueFn>(m_library->resolve("dc_AddKeyValue"));
    m_dcSendAppStart = reinterpret_cast<SendAppStartFn>(m_library->resolve("dc_SendAppStartInfoc"));
    m_dcSendAppEnd = reinterpret_cast<SendAppEndFn>(m_library->resolve("dc_SendAppEndInfoc"));
    m_dcSendCommonEvent = reinterpret_cast<SendCommonEventFn>(m_library->resolve("dc_SendCommonEventInfoc"));
}

void DkTallyInfo::callInit() {
    void* handle = (m_dcCreateDataHandle && m_dcAddKeyValue) ? m_dcCreateDataHandle() : nullptr;
    const QString account = accountId();
    const QString device = QString::fromUtf8(DkAllCommon::getDeviceId());
    const QString guid = QString::fromUtf8(DkAllCommon::getInstallGuid());
    const QString channel = QString::fromUtf8(DkAllCommon::getChannelId());
    const QString version = QString::fromUtf8(DkAllCommon::getClientVersion());
    const QString key = DkAllCommon::statisticsAppKey();
    const QString folder = DkAllCommon::rootFolder();
    m_dcInit(utf16Of(folder), utf16Of(key), utf16Of(version), utf16Of(channel), utf16Of(guid),
             utf16Of(device), utf16Of(account), handle, 0);
    if (handle && m_dcCloseDataHandle)
        m_dcCloseDataHandle(handle);
}

void DkTallyInfo::sendCommonEvent(const QString& name, const Pairs& pairs) {
    if (!m_dcSendCommonEvent)
        return;
    void* handle = nullptr;
    if (!pairs.isEmpty()) {
        if (!m_dcCreateDataHandle || !m_dcAddKeyValue || !m_dcCloseDataHandle)
            return;
        handle = m_dcCreateDataHandle();
        for (const auto& pair : pairs)
            m_dcAddKeyValue(handle, utf16Of(pair.first), utf16Of(pair.second));
    }
    m_dcSendCommonEvent(utf16Of(name), handle, 0, 0, 0, 0);
    if (handle)
        m_dcCloseDataHandle(handle);
}

void DkTallyInfo::sendAppStart(bool firstStart, const QString& text) {
    if (m_dcSendAppStart)
        m_dcSendAppStart(firstStart ? 1 : 0, utf16Of(text), 0, 0, 0, 0);
}

void DkTallyInfo::sendAppEnd(qint64 msecs) {
    if (m_dcSendAppEnd)
        m_dcSendAppEnd(msecs, 0, 0, 0, 0);
}

void DkTallyInfo::updateAccountId() {
    if (m_dcUpdateAccountId)
        m_dcUpdateAccountId(utf16Of(accountId()));
}
