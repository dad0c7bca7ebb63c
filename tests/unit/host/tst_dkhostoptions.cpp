/*
 * Checks the parser of the program's command line. Each row gives the arguments without the
 * program name, the action expected from them and the error text. The test turns them into a
 * C-style argument array, parses it and compares both results. A last test checks the version,
 * usage and help texts.
 */
#include "dkhostoptions.h"

#include <QStringList>
#include <QTest>
#include <vector>

using DkHostOptions::Action;

class TstDkHostOptions : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void versionIsTheProjects();
};

// Lets the enum be stored in a test table column. It has to stand at global scope and before the
// first use in parse_data().
Q_DECLARE_METATYPE(DkHostOptions::Action)

void TstDkHostOptions::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("message");

    // The message is empty for every action but Error.
    QTest::newRow("nothing") << QStringList() << Action::Run << QString();
    QTest::newRow("a link") << QStringList{"zebdocs://open?file=7"} << Action::Run << QString();
    // The parser has to know which options take a value: xcb belongs to -platform, --display
    // carries its own and -reverse has none. If xcb counted as a link, this row would end in the
    // error for two links.
    QTest::newRow("a link after Qt's options")
        << QStringList{"-platform", "xcb", "--display=:3", "-reverse", "https://h/doc/7"} << Action::Run
        << QString();
    QTest::newRow("cef folder") << QStringList{"/cefPath=\"/opt/cef dir\""} << Action::Run << QString();
    QTest::newRow("a lone dash is a link") << QStringList{"-"} << Action::Run << QString();
    // Behind --webEngineArgs, options the parser does not know are let through instead of being
    // reported.
    QTest::newRow("the engine's arguments")
        << QStringList{"--webEngineArgs", "--enable-logging", "--v=1"} << Action::Run << QString();
    QTest::newRow("help") << QStringList{"--help"} << Action::Help << QString();
    // Here -h stands before the unknown option, and the result is Help and not an error.
    QTest::newRow("help after a bad option wins")
        << QStringList{"-h", "--nonsense"} << Action::Help << QString();
    QTest::newRow("version") << QStringList{"-v"} << Action::Version << QString();
    QTest::newRow("version with a link")
        << QStringList{"zebdocs://x", "--version"} << Action::Version << QString();
    QTest::newRow("diagnostics") << QStringList{"--collect-diagnostics"} << Action::Diagnostics << QString();
    QTest::newRow("diagnostics to a file")
        << QStringList{"--collect-diagnostics", "/tmp/d.tar.gz"} << Action::Diagnostics << QString();
    // Three plain values follow, yet they are not taken for several links.
    QTest::newRow("crash reporter") << QStringList{"--crash-reporter", "x", "/f", "12"}
                                    << Action::CrashReporter << QString();

    QTest::newRow("unknown long option") << QStringList{"--x"} << Action::Error << "unknown option '--x'";
    QTest::newRow("unknown short option")
        << QStringList{"zebdocs://a", "-q"} << Action::Error << "unknown option '-q'";
    // The same flag is accepted bare in a row above; with a value the whole argument is rejected
    // and quoted as typed.
    QTest::newRow("a flag of Qt given a value")
        << QStringList{"-reverse=1"} << Action::Error << "unknown option '-reverse=1'";
    QTest::newRow("Qt's option without its value")
        << QStringList{"-platform"} << Action::Error << "option '-platform' needs a value";
    QTest::newRow("two links") << QStringList{"zebdocs://open?file=1", "zebdocs://open?file=2"}
                               << Action::Error << "one document link at a time";
    QTest::newRow("diagnostics not first") << QStringList{"-reverse", "--collect-diagnostics"}
                                           << Action::Error << "--collect-diagnostics must come first";
    QTest::newRow("diagnostics with two files")
        << QStringList{"--collect-diagnostics", "a", "b"} << Action::Error
        << "--collect-diagnostics takes at most one file";
    // After --collect-diagnostics even an option that is valid alone counts as unknown.
    QTest::newRow("diagnostics with an option")
        << QStringList{"--collect-diagnostics", "--help"} << Action::Error << "unknown option '--help'";
}

void TstDkHostOptions::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, message);
    // The byte arrays own the text that argv points into, so they are completed first and live
    // until parse() has returned. The first entry takes the place of the program name.
    std::vector<QByteArray> bytes{"zebdocs"};
    for (const QString& argument : arguments)
        bytes.push_back(argument.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes)
        argv.push_back(b.constData());
    // Unlike main's array this one has no closing null pointer, so the count alone marks its end.
    const DkHostOptions::Result result = DkHostOptions::parse(int(argv.size()), argv.data());
    QCOMPARE(result.action, action);
    QCOMPARE(QString::fromStdString(result.message), message);
}

void TstDkHostOptions::versionIsTheProjects() {
    // ZEB_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    QCOMPARE(QString::fromStdString(DkHostOptions::versionText()),
             QStringLiteral("zebdocs " ZEB_VERSION "\n"));
    QVERIFY(QString::fromStdString(DkHostOptions::usageText()).startsWith("Usage: zebdocs "));
    // The help text must open with the first line of the usage text, which section() cuts out.
    QVERIFY(QString::fromStdString(DkHostOptions::helpText())
                .startsWith(QString::fromStdString(DkHostOptions::usageText()).section('\n', 0, 0)));
}

QTEST_APPLESS_MAIN(TstDkHostOptions)
#include "tst_dkhostoptions.moc"
