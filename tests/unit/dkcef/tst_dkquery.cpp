#include "dkquery.h"

#include <QJsonDocument>
#include <QTest>

using DkCef::DkQuery;

namespace {

QString base64(const QByteArray& json) {
    return QString::fromLatin1(json.toBase64());
}

const QByteArray openFile = R"({"method":"openFile","url":"u1","fileName":"a b.docx"})";

} // namespace

class TstDkQuery : public QObject {
    Q_OBJECT

private slots:
    void acceptedForms_data();
    void acceptedForms();
    void ignoredForms_data();
    void ignoredForms();
    void logSummaryCarriesNoValues_data();
    void logSummaryCarriesNoValues();
};

void TstDkQuery::acceptedForms_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("object");

    const QString plain = QString::fromUtf8(openFile);
    QTest::newRow("plain object") << QStringLiteral("cefQuery(%1)").arg(plain) << "openFile" << openFile;
    QTest::newRow("plain object, no closing parenthesis")
        << QStringLiteral("x(%1").arg(plain) << "openFile" << openFile;
    QTest::newRow("JSON in double quotes")
        << QStringLiteral("call(\"%1\")").arg(plain) << "openFile" << openFile;
    QTest::newRow("JSON in single quotes")
        << QStringLiteral("call('%1')").arg(plain) << "openFile" << openFile;
    QTest::newRow("Base64 in double quotes")
        << QStringLiteral("call(\"%1\")").arg(base64(openFile)) << "openFile" << openFile;
    QTest::newRow("Base64 in single quotes")
        << QStringLiteral("call('%1')").arg(base64(openFile)) << "openFile" << openFile;
    QTest::newRow("Base64 with double quotes beside single ones")
        << QStringLiteral("call(\"%1\") 'x'").arg(base64(openFile)) << "openFile" << openFile;
    QTest::newRow("brace first, payload in single quotes")
        << QStringLiteral("{x}('%1')").arg(plain) << "openFile" << openFile;
    QTest::newRow("text around the braces")
        << QStringLiteral("nm (  %1  ) trailing").arg(plain) << "openFile" << openFile;
    const QByteArray nested =
        R"({"method":"common.event.addEventListener","params":{"eventName":"e","callbackName":"cb"}})";
    QTest::newRow("nested params object") << QStringLiteral("q(%1)").arg(QString::fromUtf8(nested))
                                          << "common.event.addEventListener" << nested;
    const QByteArray utf8 = u8R"({"method":"openFile","fileName":"文档.docx"})";
    QTest::newRow("UTF-8 text") << QStringLiteral("q(%1)").arg(QString::fromUtf8(utf8)) << "openFile" << utf8;
    QTest::newRow("UTF-8 text in Base64")
        << QStringLiteral("q('%1')").arg(base64(utf8)) << "openFile" << utf8;
    const QByteArray noMethod = R"({"url":"x"})";
    QTest::newRow("no method member")
        << QStringLiteral("q(%1)").arg(QString::fromUtf8(noMethod)) << "" << noMethod;
    const QByteArray numberMethod = R"({"method":5})";
    QTest::newRow("method not a string")
        << QStringLiteral("q(%1)").arg(QString::fromUtf8(numberMethod)) << "" << numberMethod;
}

void TstDkQuery::acceptedForms() {
    QFETCH(QString, request);
    QFETCH(QString, method);
    QFETCH(QByteArray, object);

    const DkQuery query = DkQuery::parse(request);
    QVERIFY2(query.isValid(), qPrintable(query.reason()));
    QCOMPARE(query.method(), method);
    QCOMPARE(query.object(), QJsonDocument::fromJson(object).object());
}

void TstDkQuery::ignoredForms_data() {
    QTest::addColumn<QString>("request");

    const QString plain = QString::fromUtf8(openFile);
    QTest::newRow("empty") << QString();
    QTest::newRow("no parenthesis") << QStringLiteral("cefQuery%1").arg(plain);
    QTest::newRow("parenthesis first") << QStringLiteral("(%1)").arg(plain);
    QTest::newRow("brace right after the first character") << QStringLiteral("c%1()").arg(plain);
    QTest::newRow("braces in the wrong order") << QStringLiteral("cefQuery(}\"%1\"{)").arg(base64(openFile));
    QTest::newRow("brace first, payload only in double quotes")
        << QStringLiteral("{x}(\"%1\")").arg(base64(openFile));
    QTest::newRow("Base64 without quotes") << QStringLiteral("call(%1)").arg(base64(openFile));
    QTest::newRow("quote first") << QStringLiteral("'%1'(x)").arg(base64(openFile));
    QTest::newRow("one double quote") << QStringLiteral("call(\"%1)").arg(base64(openFile));
    QTest::newRow("one single quote") << QStringLiteral("call('%1)").arg(base64(openFile));
    QTest::newRow("neither JSON nor Base64") << QStringLiteral("call(\"hello, world\")");
    QTest::newRow("empty quotes") << QStringLiteral("call(\"\")");
    QTest::newRow("broken JSON object") << QStringLiteral("call({\"method\":\"openFile\",})");
    QTest::newRow("JSON array in quotes") << QStringLiteral("call(\"[1,2]\")");
    QTest::newRow("Base64 of a JSON array")
        << QStringLiteral("call('%1')").arg(base64("[{\"method\":\"x\"}]"));
    QTest::newRow("Base64 of broken JSON") << QStringLiteral("call('%1')").arg(base64("{\"method\":"));
}

void TstDkQuery::ignoredForms() {
    QFETCH(QString, request);

    const DkQuery query = DkQuery::parse(request);
    QVERIFY(!query.isValid());
    QVERIFY(!query.reason().isEmpty());
    QVERIFY(query.method().isEmpty());
    QVERIFY(query.logSummary().contains(query.reason()));
}

void TstDkQuery::logSummaryCarriesNoValues_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ssid") << QStringLiteral("q({\"method\":\"verifyCallback\",\"ssid\":\"S3cr3tSsid\"})")
                          << "S3cr3tSsid"
                          << "verifyCallback: 50 chars [ssid:10]";
    QTest::newRow("random code as number")
        << QStringLiteral("q({\"method\":\"loginCallback\",\"randCode\":987654})") << "987654"
        << "loginCallback: 47 chars [randCode:0]";
    QTest::newRow("transfer items")
        << QStringLiteral(
               "q({\"method\":\"callFileDownload\",\"files\":[{\"id\":\"F-771\",\"fname\":\"pay.xlsx\"}]})")
        << "pay.xlsx"
        << "callFileDownload: 76 chars [files:35]";
    QTest::newRow("Base64 payload") << QStringLiteral("q('%1')").arg(
                                           base64(R"({"method":"verifyCallback","ssid":"S3cr3t"})"))
                                    << "S3cr3t"
                                    << "verifyCallback: 65 chars [ssid:6]";
    QTest::newRow("ignored request") << QStringLiteral("q(\"ssid=S3cr3t\")") << "S3cr3t"
                                     << "payload is neither JSON nor Base64 of JSON): 16 chars";
    QTest::newRow("line break in a member name")
        << QStringLiteral("q({\"method\":\"m\\nX\",\"a\\nb\":\"S3cr3t\"})") << "\n"
        << "m?X: 36 chars [a?b:6]";
}

void TstDkQuery::logSummaryCarriesNoValues() {
    QFETCH(QString, request);
    QFETCH(QString, secret);
    QFETCH(QString, expected);

    const QString line = DkQuery::parse(request).logSummary();
    QVERIFY2(!line.contains(secret), qPrintable(line));
    QVERIFY2(line.endsWith(expected), qPrintable(line));
}

QTEST_GUILESS_MAIN(TstDkQuery)
#include "tst_dkquery.moc"
