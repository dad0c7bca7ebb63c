#include "dkfolders.h"
#include "dklog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace DkAllCommon;

class TstDkFolders : public QObject {
    Q_OBJECT

private slots:
    void init();
    void rootFollowsDataHome();
    void subFolderCreatedOnceWithParents();
    void unknownRootThrows();
    void moduleAndCoreDirs();
    void initRccPrefersInnerFile();
    void initRccFallsBackToOuterFile();
    void initRccWithNoFileRegistersNothing();
    void toNativeDirPath_data();
    void toNativeDirPath();

private:
    QStringList logLines() const;
    QTemporaryDir m_root;
};

void TstDkFolders::init() {
    QVERIFY(m_root.isValid());
    setRootFolder(m_root.path() + QStringLiteral("/ZEBDocs"));
    QDir(rootFolder()).removeRecursively();
}

QStringList TstDkFolders::logLines() const {
    QFile file(getLogFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TstDkFolders::rootFollowsDataHome() {
    // The test runner gives every test its own XDG_DATA_HOME.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY(!dataHome.isEmpty());
    QCOMPARE(getAppDataLocalFolder(), QDir::cleanPath(dataHome));
}

void TstDkFolders::subFolderCreatedOnceWithParents() {
    QVERIFY(!QFileInfo::exists(rootFolder()));
    const QString pref = getPrefFolder();
    QCOMPARE(pref, rootFolder() + QStringLiteral("/pref/"));
    QVERIFY(QFileInfo(pref).isDir());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(pref).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    QFile marker(pref + QStringLiteral("marker"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QCOMPARE(getRootSubFolder(QStringLiteral("pref")), pref);
    QVERIFY(marker.exists());
}

void TstDkFolders::unknownRootThrows() {
    setRootFolder(QString());
    try {
        getRootSubFolder(QStringLiteral("pref"));
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("unInitialize DK_ROOT_FOLDER"));
    }
}

void TstDkFolders::moduleAndCoreDirs() {
    const QString exeDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QCOMPARE(getCurModuleDir(), exeDir);
    QCOMPARE(getCoreDir(), exeDir + QStringLiteral("core/"));
    QCOMPARE(getResourceInnerFolder(), exeDir + QStringLiteral("core/resource/"));
    const QStringList lines = logLines();
    QVERIFY(lines.first().endsWith(QStringLiteral(" DkAllCommon getCurModuleDir:") + exeDir));
}

void TstDkFolders::initRccPrefersInnerFile() {
    const QString inner =
        QCoreApplication::applicationDirPath() + QStringLiteral("/core/resource/1.5/dk_resource_image.rcc");
    QVERIFY2(QFileInfo::exists(inner), "the build puts the outer resource file below core/resource/1.5");
    // A copy in the per-user folder too: the one beside the executable wins.
    QDir().mkpath(rootFolder() + QStringLiteral("/resource/1.5"));
    QVERIFY(QFile::copy(inner, rootFolder() + QStringLiteral("/resource/1.5/dk_resource_image.rcc")));

    initRcc(QStringLiteral("1.5"));
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 5);
    const char* labels[] = {
        "getCurModuleDir:", "getCoreDir:", "getResourceInnerFolder:", "getResourceOuterFolder:", "initRcc:"};
    for (int i = 0; i < 5; ++i)
        QVERIFY2(lines.at(i).contains(QLatin1String(" DkAllCommon ") + QLatin1String(labels[i])),
                 qPrintable(lines.at(i)));
    QVERIFY(lines.at(4).endsWith(QStringLiteral("initRcc:") + inner));
    QVERIFY(QFileInfo::exists(QStringLiteral(":dk_resource_image/1x/tab_word.png")));
    QVERIFY(QResource::unregisterResource(inner));
}

void TstDkFolders::initRccFallsBackToOuterFile() {
    const QString inner =
        QCoreApplication::applicationDirPath() + QStringLiteral("/core/resource/1.5/dk_resource_image.rcc");
    const QString outer = rootFolder() + QStringLiteral("/resource/7.7/dk_resource_image.rcc");
    QDir().mkpath(QFileInfo(outer).path());
    QVERIFY(QFile::copy(inner, outer));
    initRcc(QStringLiteral("7.7"));
    QVERIFY(logLines().last().endsWith(QStringLiteral("initRcc:") + outer));
    QVERIFY(QFileInfo::exists(QStringLiteral(":dk_resource_image/2x/tab_word.png")));
    QVERIFY(QResource::unregisterResource(outer));
}

void TstDkFolders::initRccWithNoFileRegistersNothing() {
    initRcc(QStringLiteral("9.9"));
    QVERIFY(logLines().last().endsWith(QStringLiteral(" DkAllCommon initRcc:")));
    QVERIFY(!QFileInfo::exists(QStringLiteral(":dk_resource_image/1x/tab_word.png")));
}

void TstDkFolders::toNativeDirPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no trailing separator") << "/x/y"
                                           << "/x/y/";
    QTest::newRow("trailing separator kept single") << "/x/"
                                                    << "/x/";
    QTest::newRow("relative") << "x"
                              << "x/";
}

void TstDkFolders::toNativeDirPath() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(DkAllCommon::toNativeDirPath(path), expected);
}

QTEST_GUILESS_MAIN(TstDkFolders)
#include "tst_dkfolders.moc"
