// Where crash dumps are kept and which of them count, on folders of the test's own.
#include "dkcrashdumps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Makes an empty file and sets its modification time back by ageSeconds, so the tests fix the
// order by age themselves instead of relying on how fast files are made. The time is set while the
// file is open, because setFileTime works on an open file. False means the file or its time could
// not be set.
bool plant(const QString& path, int ageSeconds) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                            QFileDevice::FileModificationTime);
}

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// choice of files.
QStringList names(const QFileInfoList& files) {
    QStringList result;
    for (const QFileInfo& file : files)
        result << file.fileName();
    return result;
}

} // namespace

class TestDkCrashDumps : public QObject {
    Q_OBJECT

private slots:
    void folder_data();
    void folder();
    void listHoldsDumpsOnlyNewestFirst();
    void removeOldKeepsTheNewestInPrivateFoldersOnly();
};

void TestDkCrashDumps::folder_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("state folder set")
        << QByteArray("/s/state") << QByteArray("/h") << "/s/state/ZEBDocs/deskloft";
    // The home folder ends in a slash here, and the expected path shows that it is not doubled.
    QTest::newRow("state folder unset")
        << QByteArray() << QByteArray("/h/") << "/h/.local/state/ZEBDocs/deskloft";
    // The XDG convention takes absolute paths only, so "state" is passed over and the path is
    // built from the home folder.
    QTest::newRow("relative state folder is ignored")
        << QByteArray("state") << QByteArray("/h") << "/h/.local/state/ZEBDocs/deskloft";
    // With nothing absolute to build on, the result is empty rather than a path relative to the
    // working folder.
    QTest::newRow("no home, no state folder") << QByteArray() << QByteArray() << "";
    QTest::newRow("relative home") << QByteArray() << QByteArray("h") << "";
}

void TestDkCrashDumps::folder() {
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    // The "unset" rows put an empty value here, so an empty variable has to count as one that is
    // not set.
    qputenv("XDG_STATE_HOME", state);
    qputenv("HOME", home);
    const QString folder = DkCrashDumps::folder();
    // Written back before the comparison: a failing QCOMPARE returns from the function at once and
    // would leave the test's values to later tests.
    qputenv("XDG_STATE_HOME", savedState);
    qputenv("HOME", savedHome);
    QCOMPARE(folder, expected);
}

void TestDkCrashDumps::listHoldsDumpsOnlyNewestFirst() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    // Ages of 300, 10 and 200 seconds, planted out of order, must come back as 10, 200, 300.
    QVERIFY(plant(folder + "/deskloft-20260101-000001.dmp", 300));
    QVERIFY(plant(folder + "/deskloft.dmp", 10));
    QVERIFY(plant(folder + "/deskloft-20260101-000002.dmp", 200));
    // At 5 seconds these two are the newest files, so they would head the list if the suffix were
    // not checked to the very end of the name.
    QVERIFY(plant(folder + "/notes.txt", 5));
    QVERIFY(plant(folder + "/deskloft.dmp.part", 5));
    // The link's name fits a dump, but it is a symbolic link and must not be counted.
    QVERIFY(QFile::link(folder + "/notes.txt", folder + "/deskloft-link.dmp"));
    QCOMPARE(names(DkCrashDumps::list(folder)),
             (QStringList{"deskloft.dmp", "deskloft-20260101-000002.dmp", "deskloft-20260101-000001.dmp"}));
    QVERIFY(DkCrashDumps::list(folder + "/missing").isEmpty());
    QVERIFY(DkCrashDumps::list(QString()).isEmpty()); // never the working folder
}

void TestDkCrashDumps::removeOldKeepsTheNewestInPrivateFoldersOnly() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/deskloft";
    QVERIFY(QDir().mkdir(folder));
    // Set outright, since the mode mkdir gives depends on the umask of whoever runs the test.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    // Ages run from 900 seconds for number 1 down to 500 for number 5, so the highest number is
    // the newest dump.
    for (int i = 1; i <= 5; ++i)
        QVERIFY(plant(folder + QStringLiteral("/deskloft-2026010%1-000000.dmp").arg(i), 1000 - i * 100));
    // Older than each dump, so it would be the first to go if removal looked at age alone.
    QVERIFY(plant(folder + "/notes.txt", 2000));

    // Through a link to it, or open to others, the folder is not one the handler writes to.
    const QString link = dir.path() + "/link";
    QVERIFY(QFile::link(folder, link));
    DkCrashDumps::removeOld(link);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    DkCrashDumps::removeOld(folder);
    // One count covers both calls above: neither the link nor the folder with mode 0755 had
    // anything removed.
    QCOMPARE(DkCrashDumps::list(folder).size(), 5);

    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    DkCrashDumps::removeOld(folder);
    // Private again, the folder loses its two oldest dumps, 1 and 2, and keeps the newest three
    // and the text file.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{"deskloft-20260103-000000.dmp", "deskloft-20260104-000000.dmp",
                          "deskloft-20260105-000000.dmp", "notes.txt"}));
}

QTEST_GUILESS_MAIN(TestDkCrashDumps)
#include "tst_dkcrashdumps.moc"
