#include "dkcommandline.h"
#include "dkfolders.h"
#include "dklog.h"
#include "dkpreferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TstDkCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cefPathValue_data();
    void cefPathValue();
    void lastArgumentWinsAndIsLogged();

private:
    QTemporaryDir m_root;
};

void TstDkCommandLine::initTestCase() {
    DkAllCommon::setRootFolder(m_root.path() + QStringLiteral("/ZEBDocs"));
}

void TstDkCommandLine::cefPathValue_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("value"); // null: nothing is stored
    QTest::newRow("plain folder") << "/cefPath=/opt/cef"
                                  << "/opt/cef";
    QTest::newRow("quoted folder") << "/cefPath=\"/opt/my cef\""
                                   << "/opt/my cef";
    QTest::newRow("alone") << "/cefPath=" << QString();
    QTest::newRow("other case") << "/cefpath=/opt/cef" << QString();
    QTest::newRow("second equals sign") << "/cefPath=a=b"
                                        << "a";
    QTest::newRow("not at the start") << "x/cefPath=/opt/cef" << QString();
    QTest::newRow("unclosed quote kept") << "/cefPath=\"/opt/cef"
                                         << "\"/opt/cef";
    QTest::newRow("text between the first two quotes") << "/cefPath=\"a\"b\""
                                                       << "a";
    QTest::newRow("empty quotes") << "/cefPath=\"\""
                                  << "";
    QTest::newRow("other argument") << "--verbose" << QString();
}

void TstDkCommandLine::cefPathValue() {
    QFETCH(QString, argument);
    QFETCH(QString, value);
    const QString actual = DkCommandLine::cefPathValue(argument);
    QCOMPARE(actual.isNull(), value.isNull());
    QCOMPARE(actual, value);
}

void TstDkCommandLine::lastArgumentWinsAndIsLogged() {
    DkCommandLine::parse({"zebdocs", "/cefPath=/first", "--other", "/cefPath=", "/cefPath=\"/second dir\""});
    QCOMPARE(DkAllCommon::getPreference("cefDir", "none"), QByteArray("/second dir"));
    QFile log(DkAllCommon::getLogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QCOMPARE(text.count(QStringLiteral(" parse cef dir:")), 2);
    QVERIFY(text.contains(QStringLiteral(" parse cef dir:/first\n")));
    QVERIFY(text.contains(QStringLiteral(" parse cef dir:/second dir\n")));
}

QTEST_GUILESS_MAIN(TstDkCommandLine)
#include "tst_dkcommandline.moc"
