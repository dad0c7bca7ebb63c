// Whether the client can keep its files in its data folder. Tests run as root too, where
// permissions do not stop a write: a plain file where a folder should be does.
#include "dkdatafoldercheck.h"
#include "dkfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestDkDataFolderCheck : public QObject {
    Q_OBJECT

private slots:
    void problem_data();
    void problem();
    void messageNamesTheFolder();
};

void TestDkDataFolderCheck::problem_data() {
    QTest::addColumn<QString>("plainFile"); // made first, below the temporary folder; empty: none
    QTest::addColumn<QString>("root");      // below the temporary folder
    QTest::addColumn<QString>("expected");  // how the problem starts, below the temporary folder; empty: none
    QTest::newRow("writable, made on the way") << ""
                                               << "/share/ZEBDocs"
                                               << "";
    QTest::newRow("below a plain file") << "/share"
                                        << "/share/ZEBDocs"
                                        << "/share/ZEBDocs: Not a directory";
    QTest::newRow("log folder is a plain file") << "/ZEBDocs/dklog"
                                                << "/ZEBDocs"
                                                << "/ZEBDocs/dklog: Not a directory";
    QTest::newRow("preference folder is a plain file") << "/ZEBDocs/pref"
                                                       << "/ZEBDocs"
                                                       << "/ZEBDocs/pref: Not a directory";
}

void TestDkDataFolderCheck::problem() {
    QFETCH(QString, plainFile);
    QFETCH(QString, root);
    QFETCH(QString, expected);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    if (!plainFile.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(base.path() + plainFile).path()));
        QFile file(base.path() + plainFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString why = DkAllCommon::dataFolderProblem(base.path() + root);
    QCOMPARE(why, expected.isEmpty() ? QString() : base.path() + expected);
    if (expected.isEmpty()) {
        // The folders are there, and the check left nothing in them.
        QCOMPARE(QDir(base.path() + root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("dklog"), QStringLiteral("pref")}));
        QVERIFY(QDir(base.path() + root + QStringLiteral("/pref"))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

void TestDkDataFolderCheck::messageNamesTheFolder() {
    QCOMPARE(DkAllCommon::dataFolderProblem(QString()), QStringLiteral("there is no data folder"));
    const QString text =
        DkDataFolderCheck::message(QDir::homePath() + QStringLiteral("/.local/share/ZEBDocs"));
    QCOMPARE(text,
             QStringLiteral("本次运行的设置、标签页和日志不会保存，\n无法写入：~/.local/share/ZEBDocs"));
}

QTEST_MAIN(TestDkDataFolderCheck)
#include "tst_dkdatafoldercheck.moc"
