#include "dksettings.h"
#include "dktallyinfo.h"

#include <QtTest>

// A library that lacks the data-handle functions and the start, end and account calls.
class TestDkTallyPartial : public QObject {
    Q_OBJECT

private slots:
    void missingEntryPointsSkipTheirCalls();
};

void TestDkTallyPartial::missingEntryPointsSkipTheirCalls() {
    const QString log = QString::fromLocal8Bit(qgetenv("ZEB_TEST_HOME")) + QStringLiteral("/partial.log");
    qputenv("ZEB_TALLY_PARTIAL_LOG", QFile::encodeName(log));
    DkTallyInfo tally(QStringLiteral(ZEB_TALLY_PARTIAL));
    QVERIFY(tally.isLoaded());
    tally.sendCommonEvent(QStringLiteral("toast_show"), {});
    tally.sendCommonEvent(QStringLiteral("login_show"), {{QStringLiteral("type"), QStringLiteral("qq")}});
    tally.sendAppStart(true, QStringLiteral("1"));
    tally.sendAppEnd(10);
    tally.updateAccountId();

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Without dc_CreateDataHandle init gets no handle; an event with pairs cannot be sent.
    QCOMPARE(lines.value(0), "init " + DkAllCommon::statisticsAppKey().toLatin1() + " handle=null");
    QCOMPARE(lines.value(1), QByteArray("event toast_show handle=null"));
    QCOMPARE(lines.size(), 3); // and the empty rest after the last line end
}

QTEST_GUILESS_MAIN(TestDkTallyPartial)
#include "tst_dktallypartial.moc"
