#pragma once

#include "dkcefloader.h"
#include "dkcoreloader.h"
#include "dktestlisteners.h"
#include "dktestservice.h"
#include "icef.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"

#include <QSignalSpy>
#include <QString>
#include <QTest>

/**
 * Signs the core in as the seeded user 1 with an ssid from service, probe listening to its
 * login states, then starts the engine with the session's cookie; sessionId gets the
 * session. A step that fails fails the calling test function (QTest::currentTestFailed()).
 */
inline void signInForPages(const DkTestService& service, DkListenerProbe& probe, QString& sessionId) {
    DkCore::DkCoreLoader::instance().init();
    DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer();
    QVERIFY(core);
    core->account().addLoginStateListener(&probe);
    const QString ssid = service.ssidFor(1, QStringLiteral("qq-zhang"));
    QSignalSpy events(&probe, &DkListenerProbe::loginEvent);
    QVERIFY(dkRunOnPool([&] { return core->account().loginWithSsid(ssid); }).data);
    QVERIFY(!events.isEmpty() || events.wait(10000));
    core->account().sessionId(sessionId);
    QCOMPARE(DkCefLoader::instance().init(), -1);
    DkCefLoader::instance().cef()->setSessionCookie(sessionId);
}
