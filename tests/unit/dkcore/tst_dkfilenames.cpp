// Local names for downloaded files: plain components only, numbered on clashes, never replacing.

#include "dkfilenames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace DkCore;

class TestDkFileNames final : public QObject {
    Q_OBJECT

private slots:
    void safeName_data();
    void safeName();
    void numbered_data();
    void numbered();
    void moveIntoPlaceNeverReplaces();
    void moveIntoPlaceFailsWithoutSource();
};

void TestDkFileNames::safeName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "周报.docx" << QStringLiteral("周报.docx");
    QTest::newRow("parent climbing") << "../../etc/passwd"
                                     << "passwd";
    QTest::newRow("absolute path") << "/tmp/x.txt"
                                   << "x.txt";
    QTest::newRow("windows separators") << "..\\..\\boot.ini"
                                        << "boot.ini";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("dot dot") << ".."
                             << "";
    QTest::newRow("trailing slash") << "dir/"
                                    << "";
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc\u0001.txt") << "abc.txt";
    QTest::newRow("surrounding blanks") << "  name.txt  "
                                        << "name.txt";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("hidden file kept") << ".profile"
                                      << ".profile";
}

void TestDkFileNames::safeName() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(DkFileNames::safeName(name), expected);
}

void TestDkFileNames::numbered_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("suffix") << "a.txt" << 1 << "a (1).txt";
    QTest::newRow("two suffixes") << "a.tar.gz" << 2 << "a.tar (2).gz";
    QTest::newRow("no suffix") << "README" << 3 << "README (3)";
    QTest::newRow("leading dot") << ".profile" << 1 << ".profile (1)";
}

void TestDkFileNames::numbered() {
    QFETCH(QString, name);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(DkFileNames::numbered(name, n), expected);
}

void TestDkFileNames::moveIntoPlaceNeverReplaces() {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write(QStringLiteral("a.txt"), "first");
    write(QStringLiteral("a (1).txt"), "second");
    write(QStringLiteral(".part"), "new");
    const QString placed = DkFileNames::moveIntoPlace(dir.filePath(QStringLiteral(".part")), dir.path(),
                                                      QStringLiteral("a.txt"));
    QCOMPARE(placed, dir.filePath(QStringLiteral("a (2).txt")));
    QFile first(dir.filePath(QStringLiteral("a.txt")));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("first"));
    QFile second(dir.filePath(QStringLiteral("a (1).txt")));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray("second"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral(".part"))));
}

void TestDkFileNames::moveIntoPlaceFailsWithoutSource() {
    QTemporaryDir dir;
    QCOMPARE(DkFileNames::moveIntoPlace(dir.filePath(QStringLiteral("missing")), dir.path(),
                                        QStringLiteral("a.txt")),
             QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestDkFileNames)
#include "tst_dkfilenames.moc"
