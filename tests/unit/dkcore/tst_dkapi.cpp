// Reading the service's JSON envelope: whatever comes back, a clear error code or the data.

#include "dkapi.h"
#include "zebtesthttpserver.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace DkCore;

class TestDkApi final : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void noAnswerIsNetworkError();
    void sessionStaysWithItsOrigin_data();
    void sessionStaysWithItsOrigin();
    void isId_data();
    void isId();
    void fieldText_data();
    void fieldText();
};

void TestDkApi::parse_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("errCode");
    QTest::addColumn<QString>("dataKey"); // a member expected in data on success
    QTest::newRow("success") << 200 << QByteArray(R"({"errCode":"","errMsg":"","data":{"url":"x"}})") << ""
                             << "url";
    QTest::newRow("created") << 201 << QByteArray(R"({"errCode":"","data":{"item":{}}})") << ""
                             << "item";
    QTest::newRow("service error") << 401 << QByteArray(R"({"errCode":"userNotLogin","errMsg":"","data":{}})")
                                   << "userNotLogin"
                                   << "";
    QTest::newRow("html error page") << 502 << QByteArray("<html>bad gateway</html>") << "BadResponse"
                                     << "";
    QTest::newRow("empty body") << 200 << QByteArray() << "BadResponse"
                                << "";
    QTest::newRow("array instead of object") << 200 << QByteArray("[1,2]") << "BadResponse"
                                             << "";
    QTest::newRow("errCode not a string") << 200 << QByteArray(R"({"errCode":5,"data":{}})") << "BadResponse"
                                          << "";
    QTest::newRow("error status without code")
        << 500 << QByteArray(R"({"errCode":"","data":{}})") << "BadResponse"
        << "";
    QTest::newRow("truncated json") << 200 << QByteArray(R"({"errCode":"","data":{"url":)") << "BadResponse"
                                    << "";
}

void TestDkApi::parse() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, errCode);
    QFETCH(QString, dataKey);
    const DkApiReply reply = DkApi::parse(status, body);
    QCOMPARE(reply.errCode, errCode);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.ok(), errCode.isEmpty());
    if (!dataKey.isEmpty())
        QVERIFY(reply.data.contains(dataKey));
}

void TestDkApi::noAnswerIsNetworkError() {
    DkHttpResult result;
    result.error = QStringLiteral("Connection refused");
    const DkApiReply reply = DkApi::parse(result);
    QCOMPARE(reply.errCode, QStringLiteral("NetworkError"));
    QVERIFY(reply.errMsg.isEmpty()); // the login view shows its own text for it
}

void TestDkApi::sessionStaysWithItsOrigin_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("blocking"); // DkApi::call, else a manager of the transfers' kind
    QTest::newRow("call, 302") << QByteArray("GET") << 302 << true;
    QTest::newRow("call, 307") << QByteArray("POST") << 307 << true;
    QTest::newRow("transfer, 302") << QByteArray("GET") << 302 << false;
    QTest::newRow("transfer, 307") << QByteArray("POST") << 307 << false;
    QTest::newRow("transfer, 308") << QByteArray("PUT") << 308 << false;
}

void TestDkApi::sessionStaysWithItsOrigin() {
    // The service (or whoever answers in its name) sends the request to another origin: the
    // session header never goes there.
    QFETCH(QByteArray, verb);
    QFETCH(int, status);
    QFETCH(bool, blocking);
    ZebTestHttpServer service;
    ZebTestHttpServer elsewhere;
    QVERIFY(service.start());
    QVERIFY(elsewhere.start(QHostAddress(QStringLiteral("127.0.0.2"))));
    ZebTestHttpServer::Response hop = ZebTestHttpServer::reply("", "text/plain", status);
    hop.headers.append({"Location", elsewhere.url(QStringLiteral("/landing")).toUtf8()});
    service.route("/api/v1/hop", hop);
    elsewhere.route("/landing", ZebTestHttpServer::reply(R"({"errCode":"","data":{}})", "application/json"));

    if (blocking) {
        DkApi::call(verb, service.url(), QStringLiteral("/api/v1/hop"), {}, QStringLiteral("sid-scope"));
    } else {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.sendCustomRequest(
            DkApi::request(service.url(), QStringLiteral("/api/v1/hop"), {}, QStringLiteral("sid-scope")),
            verb, QByteArray("{}"));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        delete reply;
    }
    QCOMPARE(service.requestsFor("/api/v1/hop").size(), 1);
    QCOMPARE(service.requestsFor("/api/v1/hop").first().headers.value("x-zeb-session"),
             QByteArray("sid-scope"));
    for (const ZebTestHttpServer::Request& request : elsewhere.requests())
        QVERIFY2(!request.headers.contains("x-zeb-session"), request.path.constData());
}

void TestDkApi::isId_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("digits") << "7001" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("path") << "1/../2" << false;
    QTest::newRow("query") << "1?x=2" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("too long") << QString(20, QLatin1Char('9')) << false;
}

void TestDkApi::isId() {
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QCOMPARE(DkApi::isId(id), valid);
}

void TestDkApi::fieldText_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("number") << QJsonValue(7001) << "7001";
    QTest::newRow("large number") << QJsonValue(qint64(9007199254740991)) << "9007199254740991";
    QTest::newRow("string") << QJsonValue(QStringLiteral("7001")) << "7001";
    QTest::newRow("name") << QJsonValue(QStringLiteral("Ann Lee")) << "Ann Lee";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
    QTest::newRow("null") << QJsonValue() << "";
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("id"), 1}}) << "";
}

void TestDkApi::fieldText() {
    QFETCH(QJsonValue, value);
    QFETCH(QString, text);
    QJsonObject object;
    if (!value.isUndefined())
        object.insert(QStringLiteral("id"), value);
    QCOMPARE(DkApi::fieldText(object, "id"), text);
}

QTEST_GUILESS_MAIN(TestDkApi)
#include "tst_dkapi.moc"
