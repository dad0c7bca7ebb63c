// The settings file: read once per process, so each case runs this program again as a child
// with ZEBDOCS_CONFIG set as the case says, and reads what the child found.
#include "dkbuildsettings.h"
#include "dksettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

namespace {

// The child's side: what the settings unit made of the environment.
int printSettings() {
    // The names drive, account, probeUrl, cookieUrl, caFile and allowPlainHttp are also the keys
    // of the settings file. serviceUrl() relies on this when it looks up a result by the key it
    // wrote.
    const QJsonObject found{
        {"problem", DkAllCommon::settingsProblem()}, {"file", DkAllCommon::settingsFilePath()},
        {"drive", DkAllCommon::driveOrigin()},       {"account", DkAllCommon::accountOrigin()},
        {"probeUrl", DkAllCommon::probeUrl()},       {"cookieUrl", DkAllCommon::serviceCookieUrl()},
        {"caFile", DkAllCommon::caFile()},           {"allowPlainHttp", DkAllCommon::allowPlainHttp()}};
    // The parent parses all of stdout as one document, so nothing else may be printed there.
    std::fputs(QJsonDocument(found).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

} // namespace

class TestDkSettings : public QObject {
    Q_OBJECT

private slots:
    void settingsFile_data();
    void settingsFile();
    void caFileBesideTheSettings();
    void serviceUrl_data();
    void serviceUrl();

private:
    // A null config means that the variable is not set at all, which is a different case from a
    // path with no file behind it.
    QJsonObject childSettings(const QString* config);
    // Shared by all cases and removed with the test object.
    QTemporaryDir m_dir;
};

QJsonObject TestDkSettings::childSettings(const QString* config) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Taken out first, so that a value set on the machine running the test does not reach the
    // child.
    env.remove(QStringLiteral("ZEBDOCS_CONFIG"));
    if (config)
        env.insert(QStringLiteral("ZEBDOCS_CONFIG"), *config);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-settings")});
    // A timeout, a child that did not start and output that is no JSON all give an empty object. A
    // child that worked never does, since it prints its keys even for refused settings.
    if (!child.waitForFinished(30000))
        return {};
    return QJsonDocument::fromJson(child.readAllStandardOutput()).object();
}

void TestDkSettings::settingsFile_data() {
    QTest::addColumn<bool>("setVariable");
    QTest::addColumn<QByteArray>("content"); // null: no file at that path
    QTest::addColumn<QString>("problem");    // the start of what is wrong; empty: nothing
    QTest::addColumn<QString>("drive");      // empty: the build's default

    // These are four lines, which the row with garbage after them counts on.
    const QByteArray complete = "[service]\ndrive=http://127.0.0.1:18080\naccount=http://127.0.0.1:18081\n"
                                "probeUrl=http://127.0.0.1:18080/robots.txt\n";
    // The only row without the variable: no problem is reported, the file path is empty and the
    // build's addresses hold.
    QTest::newRow("no ZEBDOCS_CONFIG") << false << QByteArray() << QString() << QString();
    QTest::newRow("a complete file") << true << complete << QString()
                                     << QStringLiteral("http://127.0.0.1:18080");
    // Both comment signs and blank lines are skipped, and the spaces around the key and the value
    // are dropped.
    QTest::newRow("comments and blank lines")
        << true << QByteArray("; local service\n\n# ports\n[service]\n drive = http://127.0.0.1:18082 \n")
        << QString() << QStringLiteral("http://127.0.0.1:18082");
    // The null content leaves the path without a file. A file that was asked for and is absent is
    // a problem, unlike no variable.
    QTest::newRow("missing, named explicitly")
        << true << QByteArray() << QStringLiteral("文件不存在") << QString();
    // The literal is split because the E after \x7f would be read as a further hex digit. The
    // length is given because the text holds zero bytes, at the first of which it would otherwise
    // end.
    QTest::newRow("binary garbage") << true
                                    << QByteArray("\x7f"
                                                  "ELF\x02\x01\x01\0\0\0\xff\xfe",
                                                  12)
                                    << QStringLiteral("文件不是文本") << QString();
    QTest::newRow("text that is no INI file") << true << QByteArray("this is not a settings file\nat all\n")
                                              << QStringLiteral("第 1 行无法解析") << QString();
    QTest::newRow("garbage after good lines") << true << complete + "}{ garbage\n"
                                              << QStringLiteral("第 5 行无法解析") << QString();
    QTest::newRow("no service section") << true << QByteArray("[keys]\nwechatAppId=wx0001\n")
                                        << QStringLiteral("缺少 [service] 部分") << QString();
    // A heading without keys below it counts as no section at all.
    QTest::newRow("an empty service section") << true << QByteArray("[service]\n[keys]\nwechatAppId=wx0001\n")
                                              << QStringLiteral("缺少 [service] 部分") << QString();
    // The drive address is fine, but one bad key refuses the whole file, so drive is expected to
    // be the default too.
    QTest::newRow("an origin that is none")
        << true << QByteArray("[service]\ndrive=http://127.0.0.1:18080\naccount=ftp://127.0.0.1\n")
        << QStringLiteral("[service] 中 account 不是 http(s) 地址") << QString();
    QTest::newRow("a probe that is no URL")
        << true << QByteArray("[service]\nprobeUrl=robots.txt\n")
        << QStringLiteral("[service] 中 probeUrl 不是 http(s) 网址") << QString();
    // https is taken for any host. Plain http, as the following rows show, is taken on loopback or
    // when allowPlainHttp says so.
    QTest::newRow("https off loopback") << true << QByteArray("[service]\ndrive=https://drive.example.com\n")
                                        << QString() << QStringLiteral("https://drive.example.com");
    QTest::newRow("plain http on localhost") << true << QByteArray("[service]\ndrive=http://localhost:8080\n")
                                             << QString() << QStringLiteral("http://localhost:8080");
    // The account address is on loopback and passes, so the message has to name drive.
    QTest::newRow("plain http off loopback")
        << true << QByteArray("[service]\naccount=http://127.0.0.1:1\ndrive=http://drive.example.com\n")
        << QStringLiteral("[service] 中 drive 是未加密的 http 地址") << QString();
    // The host only begins like the loopback address; it is a name below example.com. A test of
    // the first characters would let it through.
    QTest::newRow("plain http to a look-alike of loopback")
        << true << QByteArray("[service]\ndrive=http://127.0.0.1.example.com\n")
        << QStringLiteral("[service] 中 drive 是未加密的 http 地址") << QString();
    QTest::newRow("plain http cookies off loopback")
        << true << QByteArray("[service]\ncookieUrl=http://example.com/\n")
        << QStringLiteral("[service] 中 cookieUrl 是未加密的 http 地址") << QString();
    // The same drive address that was refused above is taken once allowPlainHttp is true.
    QTest::newRow("plain http off loopback, chosen")
        << true << QByteArray("[service]\ndrive=http://drive.example.com\n[network]\nallowPlainHttp=true\n")
        << QString() << QStringLiteral("http://drive.example.com");
    // The drive address is https, so the refusal comes from the word yes alone.
    QTest::newRow("allowPlainHttp neither true nor false")
        << true << QByteArray("[service]\ndrive=https://drive.example.com\n[network]\nallowPlainHttp=yes\n")
        << QStringLiteral("[network] 中 allowPlainHttp 应为 true 或 false") << QString();
    QTest::newRow("a CA file that is not there")
        << true << QByteArray("[service]\ndrive=https://drive.example.com\n[network]\ncaFile=nowhere.pem\n")
        << QStringLiteral("[network] 中 caFile 无法读取") << QString();
}

void TestDkSettings::settingsFile() {
    QFETCH(bool, setVariable);
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QFETCH(QString, drive);

    // Named after the row, so that a row which writes no file does not find one left by another.
    const QString path =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".ini"));
    // Null and empty differ here: null writes no file, while empty content would write one of zero
    // bytes. The block also closes the file, so its content is on disk before the child starts.
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QJsonObject found = childSettings(setVariable ? &path : nullptr);
    QVERIFY2(!found.isEmpty(), "the child printed nothing");
    const QString foundProblem = found.value("problem").toString();
    // The empty case is compared exactly, because startsWith() with an empty text is true for any
    // message.
    if (problem.isEmpty())
        QCOMPARE(foundProblem, QString());
    else
        QVERIFY2(foundProblem.startsWith(problem), qPrintable(foundProblem));
    // The path is reported even when the file is missing or refused.
    QCOMPARE(found.value("file").toString(), setVariable ? path : QString());
    // A file that cannot be used gives nothing: every setting is the build's.
    QCOMPARE(found.value("drive").toString(), drive.isEmpty() ? QStringLiteral(DK_DRIVE_ORIGIN) : drive);
    // The rows that are accepted with a file may set these two addresses themselves, so they are
    // left out here.
    if (!problem.isEmpty() || !setVariable) {
        QCOMPARE(found.value("account").toString(), QStringLiteral(DK_ACCOUNT_ORIGIN));
        QCOMPARE(found.value("probeUrl").toString(), QStringLiteral(DK_PROBE_URL));
    }
}

void TestDkSettings::caFileBesideTheSettings() {
    // A relative caFile is beside the settings file; a file without a certificate is refused.
    const QString config = m_dir.filePath(QStringLiteral("ca-settings.ini"));
    // The first text has the PEM lines around a body that is no complete certificate, and is still
    // expected to pass: the settings look at the form of the file and do not decode it. The second
    // is readable but has no such lines.
    for (const auto& [content, problem] :
         {std::pair<QByteArray, QString>{"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
                                         {}},
          {"not a certificate\n", QStringLiteral("[network] 中 caFile 不含 PEM 证书")}}) {
        QFile ca(m_dir.filePath(QStringLiteral("test-ca.pem")));
        QVERIFY(ca.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ca.write(content);
        ca.close();
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[service]\ndrive=https://drive.example.com\n[network]\ncaFile=test-ca.pem\n");
        file.close();
        const QJsonObject found = childSettings(&config);
        QVERIFY2(found.value("problem").toString().startsWith(problem),
                 qPrintable(found.value("problem").toString()));
        // The file names caFile without a folder, and the full path in the settings file's folder
        // must come back. For the refused text the setting must be empty.
        QCOMPARE(found.value("caFile").toString(), problem.isEmpty() ? ca.fileName() : QString());
        // Neither file mentions allowPlainHttp, so this also checks that it is off unless chosen.
        QCOMPARE(found.value("allowPlainHttp").toBool(), false);
    }
}

// Only the cookie URL takes a domain with a leading dot: the other addresses are hosts.
void TestDkSettings::serviceUrl_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // the start of what is wrong; empty: taken as it stands

    // Takes plain literals and turns them into the QString columns, so that each row below stays
    // short.
    const auto row = [](const char* name, const char* key, const char* value, const QString& problem) {
        QTest::newRow(name) << QString::fromUtf8(key) << QString::fromUtf8(value) << problem;
    };
    const QString notUrl = QStringLiteral("[service] 中 cookieUrl 不是 http(s) 网址");
    // The build's own default goes through the same check as a value from a file and has to pass
    // it.
    row("the build's cookie URL", "cookieUrl", DK_COOKIE_URL, {});
    row("a cookie domain", "cookieUrl", "https://.zebdocs.com/", {});
    row("a cookie domain with a port", "cookieUrl", "https://.zebdocs.com:8443/", {});
    // The scheme is matched without regard to case, and the value must come back with its
    // capitals.
    row("a cookie domain, upper-case scheme", "cookieUrl", "HTTPS://.zebdocs.com/", {});
    row("a cookie host", "cookieUrl", "https://docs.zeb.example/", {});
    // One dot at the end of a host is allowed, while an empty label in the middle is refused
    // below.
    row("a cookie host with a trailing dot", "cookieUrl", "https://zebdocs.com./", {});
    row("a cookie host on loopback", "cookieUrl", "http://127.0.0.1:8080/", {});
    // Only one leading dot is allowed for; after it, .zebdocs.com still starts with an empty
    // label.
    row("two leading dots", "cookieUrl", "https://..zebdocs.com/", notUrl);
    row("a dot and no domain", "cookieUrl", "https://./", notUrl);
    row("a dot and nothing after", "cookieUrl", "https://.", notUrl);
    row("an empty label", "cookieUrl", "https://zebdocs..com/", notUrl);
    // The leading dot means a domain and its subdomains, which an address does not have, so IPv4
    // and IPv6 are both refused.
    row("a dot before an IPv4 address", "cookieUrl", "http://.127.0.0.1/", notUrl);
    row("a dot before an IPv6 address", "cookieUrl", "http://.[::1]/", notUrl);
    // Here the dot follows the @ and not the two slashes, and the form is refused.
    row("a dot after user information", "cookieUrl", "https://u@.zebdocs.com/", notUrl);
    row("a dot and another scheme", "cookieUrl", "ftp://.zebdocs.com/", notUrl);
    row("a dot and no authority", "cookieUrl", "https:.zebdocs.com/", notUrl);
    // The dotted form itself is fine, so the message is the one for unencrypted addresses and not
    // the one for a bad URL.
    row("a plain http cookie domain off loopback", "cookieUrl", "http://.zebdocs.com/",
        QStringLiteral("[service] 中 cookieUrl 是未加密的 http 地址"));
    // Both values would be good without the dot, so these two rows show that the exception does
    // not reach other keys.
    row("a dot before a probe host", "probeUrl", "https://.zebdocs.com/robots.txt",
        QStringLiteral("[service] 中 probeUrl 不是 http(s) 网址"));
    row("a dot before a drive host", "drive", "https://.zebdocs.com",
        QStringLiteral("[service] 中 drive 不是 http(s) 地址"));
}

void TestDkSettings::serviceUrl() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, problem);

    const QString path = m_dir.filePath(QStringLiteral("service-url.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One key is enough to make the section count as present, so whatever the child reports
    // concerns this value alone.
    file.write("[service]\n" + key.toUtf8() + '=' + value.toUtf8() + '\n');
    file.close();
    const QJsonObject found = childSettings(&path);
    QVERIFY2(!found.isEmpty(), "the child printed nothing");
    const QString foundProblem = found.value("problem").toString();
    if (problem.isEmpty()) {
        QCOMPARE(foundProblem, QString());
        // The value must come back letter for letter, with its leading dot, port and final slash,
        // and not in a normalised form.
        QCOMPARE(found.value(key).toString(), value);
    } else {
        QVERIFY2(foundProblem.startsWith(problem), qPrintable(foundProblem));
        QCOMPARE(found.value("cookieUrl").toString(), QStringLiteral(DK_COOKIE_URL));
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Decided before QtTest sees the arguments, since the child must print its JSON and nothing of
    // a test run.
    if (argc == 2 && QByteArray(argv[1]) == "--print-settings")
        return printSettings();
    TestDkSettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dksettings.moc"
