#include "dkosregistry.h"
#include "dktallyinfo.h"
#include "dkusagereports.h"

#include <QtTest>
#include <cstdio>

// Run as a child with ZEB_OS_CHILD=firststart: prints "first=<0|1>" for one process start.
class TestDkUsageReports : public QObject {
    Q_OBJECT

private slots:
    void guidFormat();
    void installGuidStored();
    void appStartCountsAcrossProcesses();
    void appStartTolerantOfBadValues_data();
    void appStartTolerantOfBadValues();
    void missingLibraryDropsReports();
};

void TestDkUsageReports::guidFormat() {
    // Only the third group is written in lower case.
    const QByteArray bytes = QByteArray::fromHex("6b29fc40ca471a6fb31d00dd010662da");
    QCOMPARE(DkAllCommon::formatInstallGuid(bytes), QByteArray("{6B29FC40-CA47-1a6f-B31D-00DD010662DA}"));
    QCOMPARE(DkAllCommon::formatInstallGuid(bytes.left(15)), QByteArray());
}

void TestDkUsageReports::installGuidStored() {
    QVERIFY(DkOs::removeRegistryValue(QStringLiteral("infoGUID")));
    const QByteArray guid = DkAllCommon::getInstallGuid();
    static const QRegularExpression format(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    QVERIFY2(format.match(QString::fromLatin1(guid)).hasMatch(), guid.constData());
    QCOMPARE(DkOs::readRegistryValue(QStringLiteral("infoGUID")).toLatin1(), guid);
    QCOMPARE(DkAllCommon::getInstallGuid(), guid);
}

namespace {

QString runFirstStartChild() {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEB_OS_CHILD"), QStringLiteral("firststart"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return QStringLiteral("child failed");
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed();
}

} // namespace

void TestDkUsageReports::appStartCountsAcrossProcesses() {
    QVERIFY(DkOs::removeRegistryValue(QStringLiteral("AppStartTime")));
    QCOMPARE(runFirstStartChild(), QStringLiteral("first=1"));
    QCOMPARE(DkOs::readRegistryValue(QStringLiteral("AppStartTime")), QStringLiteral("1"));
    QCOMPARE(runFirstStartChild(), QStringLiteral("first=0"));
    QCOMPARE(DkOs::readRegistryValue(QStringLiteral("AppStartTime")), QStringLiteral("2"));
    QCOMPARE(runFirstStartChild(), QStringLiteral("first=0"));
    QCOMPARE(DkOs::readRegistryValue(QStringLiteral("AppStartTime")), QStringLiteral("3"));
}

void TestDkUsageReports::appStartTolerantOfBadValues_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("after");
    QTest::newRow("not numeric") << "abc"
                                 << "first=1"
                                 << "1";
    QTest::newRow("leading digits") << "41xyz"
                                    << "first=0"
                                    << "42";
    QTest::newRow("zero") << "0"
                          << "first=1"
                          << "1";
    QTest::newRow("overflowing") << "99999999999999999999"
                                 << "first=1"
                                 << "1";
}

void TestDkUsageReports::appStartTolerantOfBadValues() {
    QFETCH(QString, stored);
    QFETCH(QString, first);
    QFETCH(QString, after);
    QVERIFY(DkOs::writeRegistryValue(QStringLiteral("AppStartTime"), stored));
    QCOMPARE(runFirstStartChild(), first);
    QCOMPARE(DkOs::readRegistryValue(QStringLiteral("AppStartTime")), after);
}

void TestDkUsageReports::missingLibraryDropsReports() {
    QVERIFY(DkOs::removeRegistryValue(QStringLiteral("infoGUID")));
    DkTallyInfo tally(QStringLiteral("/nonexistent/tallysdk"));
    QVERIFY(!tally.isLoaded());
    tally.sendCommonEvent(QStringLiteral("login_show"), {{QStringLiteral("type"), QStringLiteral("qq")}});
    tally.sendAppStart(true, QStringLiteral("1"));
    tally.sendAppEnd(5);
    tally.updateAccountId();
    // Only constructing with a loaded library reads or creates the install GUID.
    QVERIFY(DkOs::readRegistryValue(QStringLiteral("infoGUID")).isEmpty());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qgetenv("ZEB_OS_CHILD") == "firststart") {
        const bool first = DkAllCommon::isFirstStart();
        // a second call in the same process gives the same answer and counts nothing
        if (DkAllCommon::isFirstStart() != first)
            return 2;
        std::printf("first=%d\n", first ? 1 : 0);
        return 0;
    }
    TestDkUsageReports test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dkusagereports.moc"
