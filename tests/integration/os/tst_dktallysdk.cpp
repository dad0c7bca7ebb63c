#include "dkclientidentity.h"
#include "dkosregistry.h"
#include "dksettings.h"
#include "dktallyinfo.h"
#include "dkusagereports.h"
#include "tallysdk.h"

#include <QtTest>
#include <thread>
#include <vector>

namespace {

QString eventsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZEBDocs/tally/events.jsonl");
}

QList<QJsonObject> readEvents() {
    QList<QJsonObject> events;
    QFile file(eventsPath());
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        events.append(error.error == QJsonParseError::NoError
                          ? doc.object()
                          : QJsonObject{{"unparsed", QString::fromUtf8(line)}});
    }
    return events;
}

QList<QJsonObject> eventsNamed(const QString& call, const QString& name = QString()) {
    QList<QJsonObject> found;
    for (const QJsonObject& event : readEvents()) {
        if (event.value("call").toString() == call &&
            (name.isEmpty() || event.value("name").toString() == name))
            found.append(event);
    }
    return found;
}

QJsonArray pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    QJsonArray array;
    for (const auto& pair : list)
        array.append(QJsonArray{QString::fromUtf8(pair.first), QString::fromUtf8(pair.second)});
    return array;
}

std::u16string u16(const QString& text) {
    return text.toStdU16String();
}

} // namespace

class TestDkTallySdk : public QObject {
    Q_OBJECT

private slots:
    void initCarriesIdentity();
    void loginSuccessPairsInOrder();
    void eventsWithoutPairs();
    void startEndAndAccount();
    void textsEscaped();
    void concurrentWritersLoseNoLine();
};

// The first report creates the binding, which hands the client's identity to the library.
void TestDkTallySdk::initCarriesIdentity() {
    DkTallyInfo::setAccountIdProvider([] { return QStringLiteral("u-1001"); });
    QVERIFY(DkOs::readRegistryValue(QStringLiteral("infoGUID")).isEmpty());
    DkAllCommon::reportToastShow();
    QVERIFY(DkTallyInfo::instance()->isLoaded());
    const QList<QJsonObject> inits = eventsNamed("init");
    QCOMPARE(inits.size(), 1);
    const QJsonObject init = inits.first();
    QCOMPARE(init.value("dataFolder").toString(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/ZEBDocs"));
    QCOMPARE(init.value("appKey").toString(), DkAllCommon::statisticsAppKey());
    QCOMPARE(init.value("clientVersion").toString(), QStringLiteral("1.5"));
    QCOMPARE(init.value("channelId").toString(), QString::fromLatin1(DkAllCommon::getChannelId()));
    QCOMPARE(init.value("installGuid").toString(), DkOs::readRegistryValue(QStringLiteral("infoGUID")));
    QVERIFY(!init.value("installGuid").toString().isEmpty());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                .match(init.value("deviceId").toString())
                .hasMatch());
    QCOMPARE(init.value("accountId").toString(), QStringLiteral("u-1001"));
    QCOMPARE(init.value("flag").toInt(), 0);
    QCOMPARE(eventsNamed("event", "toast_show").size(), 1);
}

void TestDkTallySdk::loginSuccessPairsInOrder() {
    DkAllCommon::reportLoginSuccess(QStringLiteral("wechat"), true, 1520);
    const QList<QJsonObject> events = eventsNamed("event", "login_success");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value("pairs").toArray(),
             pairs({{"type", "wechat"}, {"new", "true"}, {"duration", "1520"}}));
    QCOMPARE(events.first().value("reserved").toArray(), (QJsonArray{0, 0, 0, 0}));

    DkAllCommon::reportLoginFail(QStringLiteral("qq"), QStringLiteral("40013"));
    QCOMPARE(eventsNamed("event", "login_fail").value(0).value("pairs").toArray(),
             pairs({{"type", "qq"}, {"errorcode", "40013"}}));
    DkAllCommon::reportLoginShow(QStringLiteral("phone(email)"));
    QCOMPARE(eventsNamed("event", "login_show").value(0).value("pairs").toArray(),
             pairs({{"type", "phone(email)"}}));
    DkAllCommon::reportTabbarClick(QStringLiteral("avatar"));
    QCOMPARE(eventsNamed("event", "tabbar_click").value(0).value("pairs").toArray(),
             pairs({{"type", "avatar"}}));
    DkAllCommon::reportPersonalPanelClick(QStringLiteral("signout"));
    QCOMPARE(eventsNamed("event", "personalpanel_click").value(0).value("pairs").toArray(),
             pairs({{"type", "signout"}}));
}

void TestDkTallySdk::eventsWithoutPairs() {
    DkAllCommon::reportClientBreakdown();
    const QList<QJsonObject> events = eventsNamed("event", "client_breakdown");
    QCOMPARE(events.size(), 1);
    QVERIFY(events.first().value("pairs").isNull());
}

void TestDkTallySdk::startEndAndAccount() {
    QVERIFY(DkOs::removeRegistryValue(QStringLiteral("AppStartTime")));
    DkAllCommon::reportAppStart();
    const QList<QJsonObject> starts = eventsNamed("app_start");
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.first().value("firstStart").toInt(), 1);
    QCOMPARE(starts.first().value("text").toString(), QStringLiteral("1"));
    QCOMPARE(DkOs::readRegistryValue(QStringLiteral("AppStartTime")), QStringLiteral("1"));

    DkAllCommon::reportAppEnd(-5);
    DkAllCommon::reportAppEnd(1800000);
    const QList<QJsonObject> ends = eventsNamed("app_end");
    QCOMPARE(ends.size(), 2);
    QCOMPARE(ends.at(0).value("msecs").toInteger(), -5);
    QCOMPARE(ends.at(1).value("msecs").toInteger(), 1800000);

    DkTallyInfo::setAccountIdProvider([] { return QStringLiteral("u-2002"); });
    DkAllCommon::reportAccountChanged();
    QCOMPARE(eventsNamed("account").value(0).value("accountId").toString(), QStringLiteral("u-2002"));
}

void TestDkTallySdk::textsEscaped() {
    const QString name = QStringLiteral("文档 \"quoted\" \\ \U0001F600 \n end");
    DkTallyInfo::instance()->sendCommonEvent(name, {{QStringLiteral("k\t"), QStringLiteral("v\u0001")}});
    const QList<QJsonObject> events = eventsNamed("event", name);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value("pairs").toArray(), (QJsonArray{QJsonArray{"k\t", "v\u0001"}}));
    // A lone surrogate cannot go to UTF-8: it becomes U+FFFD and the line stays valid.
    const std::u16string lone = {u'a', char16_t(0xd800), u'b', 0};
    dc_SendCommonEventInfoc(reinterpret_cast<const dc_char*>(lone.c_str()), nullptr, 0, 0, 0, 0);
    QCOMPARE(eventsNamed("event", QStringLiteral("a\uFFFDb")).size(), 1);
    for (const QJsonObject& event : readEvents())
        QVERIFY2(!event.contains("unparsed"), qPrintable(event.value("unparsed").toString()));
}

void TestDkTallySdk::concurrentWritersLoseNoLine() {
    const int before = readEvents().size();
    constexpr int threads = 8;
    constexpr int perThread = 250;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            const std::u16string name = u16(QStringLiteral("burst"));
            const std::u16string key = u16(QStringLiteral("writer"));
            const std::u16string value = u16(QString::number(t));
            for (int i = 0; i < perThread; ++i) {
                dc_handle handle = dc_CreateDataHandle();
                dc_AddKeyValue(handle, reinterpret_cast<const dc_char*>(key.c_str()),
                               reinterpret_cast<const dc_char*>(value.c_str()));
                dc_SendCommonEventInfoc(reinterpret_cast<const dc_char*>(name.c_str()), handle, 0, 0, 0, 0);
                dc_CloseDataHandle(handle);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const QList<QJsonObject> events = readEvents();
    QCOMPARE(events.size(), before + threads * perThread);
    QMap<QString, int> perWriter;
    for (const QJsonObject& event : events) {
        QVERIFY(!event.contains("unparsed"));
        if (event.value("name").toString() == QLatin1String("burst"))
            ++perWriter[event.value("pairs").toArray().at(0).toArray().at(1).toString()];
    }
    QCOMPARE(perWriter.size(), threads);
    for (int count : perWriter)
        QCOMPARE(count, perThread);
}

QTEST_GUILESS_MAIN(TestDkTallySdk)
#include "tst_dktallysdk.moc"
