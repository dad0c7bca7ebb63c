#include "dkenginestartfailure.h"

#include <QApplication>
#include <QDir>
#include <QTest>

class TestDkEngineStartFailure : public QObject {
    Q_OBJECT

private slots:
    void message_data();
    void message();
};

void TestDkEngineStartFailure::message_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("shownStart");
    QTest::addColumn<QString>("shownEnd");

    const QString home = QDir::homePath();
    QTest::newRow("below the home folder") << home + "/.local/share/ZEBDocs/dklog/"
                                           << "~/.local/share/ZEBDocs/dklog/"
                                           << "";
    QTest::newRow("elsewhere") << "/var/tmp/ZEBDocs/dklog/"
                               << "/var/tmp/ZEBDocs/dklog/"
                               << "";
    // Too long for the box: shortened in the middle, both ends kept.
    QTest::newRow("a long path") << "/srv/" + QString(120, u'x') + "/ZEBDocs/dklog/"
                                 << "/srv/"
                                 << "/ZEBDocs/dklog/";
}

// Two lines that fit the box: the reason, then the log folder.
void TestDkEngineStartFailure::message() {
    QFETCH(QString, folder);
    QFETCH(QString, shownStart);
    QFETCH(QString, shownEnd);

    const QStringList lines =
        DkEngineStartFailure::message(QStringLiteral("找不到浏览器组件"), folder).split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("浏览器组件无法启动：找不到浏览器组件。"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("日志：") + shownStart));
    if (shownEnd.isEmpty()) {
        QCOMPARE(lines.at(1), QStringLiteral("日志：") + shownStart);
    } else {
        QVERIFY2(lines.at(1).endsWith(shownEnd) && lines.at(1).contains(QChar(0x2026)),
                 qPrintable(lines.at(1)));
        QVERIFY(lines.at(1).size() < folder.size());
    }
}

QTEST_MAIN(TestDkEngineStartFailure)
#include "tst_dkenginestartfailure.moc"
