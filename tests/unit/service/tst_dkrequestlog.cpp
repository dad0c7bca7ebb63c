#include "dkrequestlog.h"

#include <QtTest>

class TestDkRequestLog final : public QObject {
    Q_OBJECT

private slots:
    void escapesWhatClientsControl_data();
    void escapesWhatClientsControl();
    void lineHoldsEveryField();
};

void TestDkRequestLog::escapesWhatClientsControl_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("logged"); // the line without its time and the fields after the path
    QTest::newRow("plain") << QByteArray("GET") << "/api/v1/files/30/content"
                           << "GET /api/v1/files/30/content";
    QTest::newRow("placeholders stay") << QByteArray("GET") << "/static/%1%2.js"
                                       << "GET /static/%1%2.js";
    QTest::newRow("line break in the path")
        << QByteArray("GET") << QString("/a\r\nGET /forged") << "GET /a\\x0D\\x0AGET\\x20/forged";
    QTest::newRow("control characters in the method") << QByteArray("G\x01\x1b[2JT") << "/"
                                                      << "G\\x01\\x1B[2JT /";
    QTest::newRow("backslash") << QByteArray("GET") << "/a\\b"
                               << "GET /a\\x5Cb";
    QTest::newRow("right-to-left override")
        << QByteArray("GET") << QString::fromUtf8("/doc/\u202E7") << "GET /doc/\\u202E7";
    QTest::newRow("line separator") << QByteArray("GET") << QString::fromUtf8("/a\u2028b")
                                    << "GET /a\\u2028b";
    QTest::newRow("C1 control") << QByteArray("GET") << QString::fromUtf8("/a\u0085b") << "GET /a\\x85b";
    QTest::newRow("Chinese stays") << QByteArray("GET") << QString::fromUtf8("/static/图标.png")
                                   << QString::fromUtf8("GET /static/图标.png");
    QTest::newRow("token masked") << QByteArray("PUT") << "/api/v1/uploads/uAbCdEfGhIjKlMnOpQr"
                                  << "PUT /api/v1/uploads/*";
    QTest::newRow("long method cut") << QByteArray(40, 'M') << "/" << QString(16, 'M') + " /";
}

void TestDkRequestLog::escapesWhatClientsControl() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, logged);
    const QString line =
        QString::fromUtf8(DkRequestLog::line("12:00:00.000", method, path, 200, 5, QString(), 1));
    QCOMPARE(line, "12:00:00.000 " + logged + " 200 5 1ms\n");
    QCOMPARE(line.count('\n'), 1);
    for (const QChar c : line.chopped(1))
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(line));
}

void TestDkRequestLog::lineHoldsEveryField() {
    QCOMPARE(
        DkRequestLog::line("15:04:07.762", "GET", "/api/v1/files/30/content", 416, 69, "InvalidRange", 0),
        QByteArray("15:04:07.762 GET /api/v1/files/30/content 416 69 InvalidRange 0ms\n"));
    QCOMPARE(DkRequestLog::line("15:04:07.762", "GET", "/x", 200, -1, QString(), 12),
             QByteArray("15:04:07.762 GET /x 200 aborted 12ms\n"));
    const QString longPath = "/" + QString(300, 'a').replace(QRegularExpression("(.{10})"), "\\1/");
    QVERIFY(DkRequestLog::loggedPath(longPath).size() <= 200);
}

QTEST_GUILESS_MAIN(TestDkRequestLog)
#include "tst_dkrequestlog.moc"
