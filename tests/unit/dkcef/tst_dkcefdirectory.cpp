#include "dkcefdirectory.h"
#include "dklog.h"
#include "dkpreferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using DkCef::DkCefDirectory;

class TstDkCefDirectory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void lookup_data();
    void lookup();
    void libraryPath();

private:
    QByteArray logText() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstDkCefDirectory::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("module")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("elsewhere/cef")));
    QFile::remove(DkAllCommon::getLogFilePath());
}

QByteArray TstDkCefDirectory::logText() const {
    QFile log(DkAllCommon::getLogFilePath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

void TstDkCefDirectory::lookup_data() {
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("preferenceRead");

    QTest::newRow("beside the program, preference not read") << true << "elsewhere/cef"
                                                             << "module/3rdparty/cef" << false;
    QTest::newRow("preference names a folder") << false << "elsewhere/cef"
                                               << "elsewhere/cef" << true;
    QTest::newRow("preference names a missing folder") << false << "missing/cef"
                                                       << "" << true;
    QTest::newRow("no preference") << false << ""
                                   << "" << true;
}

void TstDkCefDirectory::lookup() {
    QFETCH(bool, besideProgram);
    QFETCH(QString, preference);
    QFETCH(QString, expected);
    QFETCH(bool, preferenceRead);

    const QString root = m_dir->path() + u'/';
    if (besideProgram)
        QVERIFY(QDir(root).mkpath(QStringLiteral("module/3rdparty/cef")));
    const QString stored = preference.isEmpty() ? QString() : root + preference;
    DkAllCommon::setPreference("cefDir", stored.toUtf8().constData());

    const QString found = DkCefDirectory::findIn(root + QStringLiteral("module/"));
    QCOMPARE(found, expected.isEmpty() ? QString() : root + expected);
    const QByteArray log = logText();
    QCOMPARE(log.contains("plugin dir:" + stored.toUtf8()), preferenceRead);
    QVERIFY2(log.contains("cef dir:" + found.toUtf8() + '\n'), log.constData());
}

void TstDkCefDirectory::libraryPath() {
    QCOMPARE(DkCefDirectory::libraryPath(QStringLiteral("/opt/z/3rdparty/cef")),
             QStringLiteral("/opt/z/3rdparty/cef/libcef.so"));
    QCOMPARE(DkCefDirectory::libraryPath(QString()), QStringLiteral("/libcef.so"));
}

QTEST_GUILESS_MAIN(TstDkCefDirectory)
#include "tst_dkcefdirectory.moc"
