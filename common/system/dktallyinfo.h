#pragma once

#include "tallysdk.h"

#include <QLibrary>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

/**
 * The binding to the usage-statistics library "tallysdk", loaded at run time.
 * Construction loads the library, resolves its entry points and, when "dc_Init" is
 * there, hands it the client's identity. A missing library or entry point makes the
 * affected calls do nothing.
 */
class DkTallyInfo final : public QObject {
    Q_OBJECT

public:
    using Pairs = QList<QPair<QString, QString>>;

    /** The process-wide binding, created at the first call and never destroyed. */
    static DkTallyInfo* instance();
    /** The library to load: "tallysdk" beside the executable when it is there, else by plain name. */
    static QString defaultLibraryPath();
    /** Where the signed-in account's id comes from (the core service); empty by default. */
    static void setAccountIdProvider(std::function<QString()> provider);
    static QString accountId();

    explicit DkTallyInfo(const QString& libraryPath, QObject* parent = nullptr);

    bool isLoaded() const;
    void sendCommonEvent(const QString& name, const Pairs& pairs);
    void sendAppStart(bool firstStart, const QString& text);
    void sendAppEnd(qint64 msecs);
    void updateAccountId();

private:
    void resolveEntryPoints();
    void callInit();

    // The entry points' types, from the statistics library's own header.
    using InitFn = decltype(&::dc_Init);
    using UpdateAccountIdFn = decltype(&::dc_UpdateAccountID);
    using CreateDataHandleFn = decltype(&::dc_CreateDataHandle);
    using CloseDataHandleFn = decltype(&::dc_CloseDataHandle);
    using AddKeyValueFn = decltype(&::dc_AddKeyValue);
    using SendAppStartFn = decltype(&::dc_SendAppStartInfoc);
    using SendAppEndFn = decltype(&::dc_SendAppEndInfoc);
    using SendCommonEventFn = decltype(&::dc_SendCommonEventInfoc);

    QLibrary* m_library = nullptr;
    InitFn m_dcInit = nullptr;
    UpdateAccountIdFn m_dcUpdateAccountId = nullptr;
    CreateDataHandleFn m_dcCreateDataHandle = nullptr;
    CloseDataHandleFn m_dcCloseDataHandle = nullptr;
    AddKeyValueFn m_dcAddKeyValue = nullptr;
    SendAppStartFn m_dcSendAppStart = nullptr;
    SendAppEndFn m_dcSendAppEnd = nullptr;
    SendCommonEventFn m_dcSendCommonEvent = nullptr;
};
