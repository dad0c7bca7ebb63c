#include "dkredaction.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestDkRedaction : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void json();
};

void TestDkRedaction::text_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    QTest::newRow("parameter") << "verify ssid=abc&x=1"
                               << "verify ssid=<removed>&x=1";
    QTest::newRow("JSON member") << R"({"sessionId":"s-1","n":2})"
                                 << R"({"sessionId":"<removed>","n":2})";
    QTest::newRow("header, any case") << "x-zeb-session: s-2"
                                      << "x-zeb-session: <removed>";
    QTest::newRow("cookie header loses its line") << "Cookie: zeb_sid=s3; zebua=x\nnext"
                                                  << "Cookie: <removed>\nnext";
    QTest::newRow("cookie pair") << "set zeb_sid=s4 for the page"
                                 << "set zeb_sid=<removed> for the page";
    QTest::newRow("quoted code") << "randCode: 'c-1'"
                                 << "randCode: '<removed>'";
    QTest::newRow("password and token") << "password=p1 token=t1"
                                        << "password=<removed> token=<removed>";
    QTest::newRow("names inside words stay") << "sidebar=1 passwordless=yes mysid=2"
                                             << "sidebar=1 passwordless=yes mysid=2";
    QTest::newRow("a name without a value stays") << "session started"
                                                  << "session started";
    QTest::newRow("nothing secret") << "cpu: 7% totalMemory: 2048M"
                                    << "cpu: 7% totalMemory: 2048M";
}

void TestDkRedaction::text() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(DkAllCommon::redactSecrets(in), out);
}

void TestDkRedaction::json() {
    const QJsonObject in =
        QJsonDocument::fromJson(
            R"({"cefDir":"/opt","SSID":"a","user":{"Password":"b","list":[{"token":"c"},"ssid=d"]}})")
            .object();
    const QJsonObject out = DkAllCommon::redactSecrets(QJsonValue(in)).toObject();
    QCOMPARE(
        QJsonDocument(out).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"SSID":"<removed>","cefDir":"/opt","user":{"Password":"<removed>","list":[{"token":"<removed>"},"ssid=<removed>"]}})"));
}

QTEST_APPLESS_MAIN(TestDkRedaction)
#include "tst_dkredaction.moc"
