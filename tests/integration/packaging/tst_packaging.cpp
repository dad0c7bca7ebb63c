// The two Debian packages as a user gets them: built by cpack from this build, checked
// with the distribution's tools, unpacked (dpkg -x, no root) and run from where they unpack.
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2esession.h"
#include "zebe2ex11.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds two Debian packages once, unpacks them into one temporary root and checks their metadata,
// file lists and running programs. Qt Test calls initTestCase first, and it fills m_debs and
// m_root, which the other tests read through deb(), files() and installed(). Tools that run to
// completion go through run(), which turns a missing, hung or crashed program into exit code -1
// with a message, while the service is driven by a QProcess of its own. The last test drives the
// unpacked client against the unpacked service on an X display, so main first asks ZebE2eSession
// for a private session.
struct Run {
    // Stays -1 unless the program ended by itself, so a comparison with 0 also fails for a program
    // that never started.
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends or timeoutMs has passed. The arguments go to the program as a list
// without a shell, so paths with spaces need no quoting. An env that is passed in replaces the
// whole environment, so callers start from a full one and change it.
Run run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 180000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    // A tool that is not installed ends here, and the message names it for the QVERIFY2 that
    // prints err.
    if (!process.waitForStarted(20000)) {
        result.err = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    // The wait after kill() lets the process be reaped before QProcess is destroyed. What it had
    // printed is dropped, so out is empty after a timeout.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        result.err = program + QStringLiteral(": still running after %1 ms").arg(timeoutMs);
        return result;
    }
    // After a crash exitCode() has no meaning, so a program ended by a signal is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The two channels stay apart, because some tests compare standard output exactly or require
    // an empty standard error.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The first image of a window's _NET_WM_ICON (width, height, then ARGB pixels); null without one.
QImage firstWindowIcon(quint32 window) {
    // The 32c format makes xprop print the property as plain unsigned numbers separated by commas,
    // after an equals sign.
    const Run xprop =
        run(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"), QStringLiteral("-f"),
             QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")});
    // A window without the property gives a line with no equals sign, so the section is empty and
    // the function returns a null image.
    const QStringList words =
        xprop.out.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return QImage();
    const int width = words.at(0).trimmed().toInt();
    const int height = words.at(1).trimmed().toInt();
    // toInt() gives 0 for text that is no number, which is refused here. A 16 x 16 icon needs 2 +
    // 256 = 258 words. A shorter list is refused so that words.at() stays in range, and further
    // images after the first are ignored.
    if (width <= 0 || height <= 0 || words.size() < 2 + width * height)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    // Pixels come row by row: at width 16, i = 17 is column 1 of row 1 and is read from word 19.
    // toUInt() is needed because an opaque pixel has its top byte set and does not fit a signed
    // int.
    for (int i = 0; i < width * height; ++i)
        image.setPixel(i % width, i / width, words.at(2 + i).trimmed().toUInt());
    return image;
}

// Equal but for rounding: no channel of a visible pixel more than a few steps apart.
bool sameIcon(const QImage& a, const QImage& b) {
    // The loops below read b with a's dimensions, so sizes must match first. Two null images count
    // as equal, which is why the caller checks for null beforehand.
    if (a.size() != b.size())
        return false;
    // Both sides go to the same format without premultiplied alpha, so their channels can be
    // compared directly.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    // 200 and 208 count as near, 200 and 209 do not.
    const auto near = [](int u, int v) { return qAbs(u - v) <= 8; };
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // Alpha is compared for transparent pixels too, so a differing outline is found even
            // where colour is ignored.
            if (!near(qAlpha(p), qAlpha(q)))
                return false;
            // Colour under an almost transparent pixel cannot be seen and may differ freely, so it
            // counts only above alpha 8.
            if (qAlpha(p) > 8 &&
                !(near(qRed(p), qRed(q)) && near(qGreen(p), qGreen(q)) && near(qBlue(p), qBlue(q))))
                return false;
        }
    }
    return true;
}

// Root of the source tree, from which contents() takes the expected pages and the lintian test its
// notes. It is empty when the variable is unset.
QString sourceDir() {
    return qEnvironmentVariable("ZEB_SOURCE_DIR");
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs controlFields with
// controlFields_data by name. The helpers sit in a plain private section, so they are not taken
// for tests.
class TstPackaging : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controlFields_data();
    void controlFields();
    void contents();
    void serviceUnitStartsTheService();
    void lintianFindsNoErrorsAndEveryWarningIsExplained();
    void desktopEntryAndMetadataValidate();
    void iconsAreRenderedAtTheirSizes();
    void linksAreHandledByTheInstalledEntry();
    void installedClientAnswersWithoutADisplay();
    void installedClientSignsInAgainstInstalledService();

private:
    // Gives an empty path for a name that initTestCase did not insert.
    QString deb(const QString& package) const { return m_debs.value(package); }
    QStringList files(const QString& package);
    // Takes paths without a leading slash, as the package lists them: "usr/bin/zebdocs" becomes
    // that path below m_root.
    QString installed(const QString& path) const { return m_root + QLatin1Char('/') + path; }

    // Holds the packages, the unpacked tree, the service's state and the home of the MIME test.
    // All of it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_root;
    // Package name to the full path of its .deb file.
    QHash<QString, QString> m_debs;
};

// A failure here makes Qt Test skip the other tests, so they may rely on both packages being
// unpacked.
void TstPackaging::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString binary = qEnvironmentVariable("ZEB_BINARY_DIR");
    const QString packages = m_dir.filePath(QStringLiteral("packages"));
    // cpack reads the configuration of the existing build, and -B sends the packages to the
    // temporary directory.
    const Run cpack = run(QStringLiteral("cpack"),
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                           binary + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), packages});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    for (const QString& package : {QStringLiteral("zebdocs"), QStringLiteral("zebdocs-service")}) {
        // The file name carries the version and the architecture, so a package built with another
        // version than ZEB_VERSION is not found by the check below.
        const QString name = QStringLiteral("%1_%2_amd64.deb").arg(package, QStringLiteral(ZEB_VERSION));
        QVERIFY2(QFileInfo::exists(packages + QLatin1Char('/') + name), qPrintable(name + cpack.out));
        m_debs.insert(package, packages + QLatin1Char('/') + name);
    }
    m_root = m_dir.filePath(QStringLiteral("root"));
    // Both packages go into the same root, as on a real system, where they share usr/lib/zebdocs.
    // The hash has no fixed order, which does no harm because the file lists that contents()
    // expects do not overlap.
    for (const QString& path : m_debs) {
        const Run unpack = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), path, m_root});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
    }
}

// Entries of needs must equal a dependency's name, while entries of never are searched for inside
// the names. "-dev" therefore refuses every development package, and "libmicrohttpd" also matches
// "libmicrohttpd12".
void TstPackaging::controlFields_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("needs");
    QTest::addColumn<QStringList>("never");
    // Nothing of the build or of the tests, and the client's engine not in the service.
    const QStringList tools{"-dev",    "cmake",   "ninja",   "g++",     "xvfb",
                            "openbox", "xdotool", "lintian", "chromium"};
    QTest::newRow("client") << "zebdocs"
                            << "net"
                            << QStringList{"libqt6webenginewidgets6",
                                           "libqt6webenginecore6-bin",
                                           "libqt6keychain1",
                                           "libqt6widgets6",
                                           "zlib1g",
                                           "libxcb1"}
                            << tools + QStringList{"libmicrohttpd", "libsqlite3"};
    QTest::newRow("service") << "zebdocs-service"
                             << "web" << QStringList{"libmicrohttpd12", "libsqlite3-0", "libqt6network6"}
                             << tools + QStringList{"libqt6webengine", "libqt6keychain", "libqt6widgets"};
}

void TstPackaging::controlFields() {
    QFETCH(QString, package);
    QFETCH(QString, section);
    QFETCH(QStringList, needs);
    QFETCH(QStringList, never);
    // Without field names after the file, dpkg-deb -f prints the whole control file, one "Name:
    // value" per line.
    const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb(package)});
    QCOMPARE(fields.exitCode, 0);
    QHash<QString, QString> field;
    for (const QString& line : fields.out.split(QLatin1Char('\n'))) {
        // Only the first colon separates name and value, so a value with colons of its own stays
        // whole.
        const int colon = line.indexOf(QLatin1Char(':'));
        // Lines that start with a space continue the field above. Skipping them leaves only the
        // first line of Description in the hash.
        if (colon > 0 && !line.startsWith(QLatin1Char(' ')))
            field.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    QCOMPARE(field.value("Package"), package);
    QCOMPARE(field.value("Version"), QStringLiteral(ZEB_VERSION));
    QCOMPARE(field.value("Architecture"), QStringLiteral("amd64"));
    QCOMPARE(field.value("Section"), section);
    QVERIFY(field.value("Maintainer").contains(QLatin1Char('@')));
    QVERIFY(!field.value("Description").isEmpty());
    // An entry such as "libxcb1 (>= version)" is cut at its first space to "libxcb1". Of
    // alternatives written "a | b" only the first is kept.
    const QStringList depends = field.value("Depends").split(QStringLiteral(", "));
    QStringList names;
    for (const QString& d : depends)
        names << d.section(QLatin1Char(' '), 0, 0);
    for (const QString& need : needs)
        QVERIFY2(names.contains(need),
                 qPrintable(need + QStringLiteral(" not in ") + field.value("Depends")));
    for (const QString& name : names) {
        for (const QString& bad : never)
            QVERIFY2(!name.contains(bad), qPrintable(name));
    }
}

// The files of package ("path", "path -> target" for links, "path (exec)" for programs).
QStringList TstPackaging::files(const QString& package) {
    // If dpkg-deb fails, the listing is empty, and the comparison in contents() reports every
    // expected file as a difference.
    const Run listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb(package)});
    QStringList paths;
    for (const QString& line : listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Directories are left out, so only files and links are compared.
        if (line.startsWith(QLatin1Char('d')))
            continue;
        // "-rwxr-xr-x root/root 1234 2027-01-02 04:35 ./usr/lib/zebdocs/zebdocs"
        const QString path = line.section(QStringLiteral(" ./"), 1);
        // The path runs to the end of the line, so a link keeps its " -> target". A library packed
        // with mode 755 would also get " (exec)" and no longer match its plain entry in
        // contents().
        paths << (line.startsWith(QStringLiteral("-rwxr-xr-x")) ? path + QStringLiteral(" (exec)") : path);
        // The extra entry matches nothing in the expected lists, so a wrong owner fails the
        // comparison and shows the path.
        if (!line.contains(QStringLiteral(" root/root ")))
            paths << QStringLiteral("not owned by root: ") + path;
    }
    // contents() sorts its own lists too, so the order inside the package does not matter.
    paths.sort();
    return paths;
}

void TstPackaging::contents() {
    // The complete list is compared, so an added file fails as surely as a missing one. A file
    // newly installed by the build has to be entered here.
    QStringList client{"usr/bin/zebdocs -> ../lib/zebdocs/zebdocs",
                       "usr/lib/zebdocs/zebdocs (exec)",
                       "usr/lib/zebdocs/libapp.so",
                       "usr/lib/zebdocs/libDkCef.so",
                       "usr/lib/zebdocs/libDkCore.so",
                       "usr/lib/zebdocs/libtallysdk.so",
                       "usr/lib/zebdocs/3rdparty/cef/libcef.so",
                       "usr/lib/zebdocs/core/resource/" ZEB_VERSION "/dk_resource_image.rcc",
                       "usr/share/applications/zebdocs.desktop",
                       "usr/share/metainfo/com.zebdocs.zebdocs.metainfo.xml",
                       "usr/share/icons/hicolor/scalable/apps/zebdocs.svg",
                       "usr/share/man/man1/zebdocs.1.gz",
                       "usr/share/doc/zebdocs/changelog.gz",
                       "usr/share/doc/zebdocs/copyright"};
    // arg() replaces both %1 marks at once, giving "16x16" for the first size.
    for (const char* size : {"16", "22", "24", "32", "48", "64", "128", "256", "512"})
        client << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/zebdocs.png").arg(QLatin1String(size));
    client.sort();
    QCOMPARE(files(QStringLiteral("zebdocs")), client);

    QStringList service{"lib/systemd/system/zebdocs-service.service",
                        "usr/lib/zebdocs/zebdocs-service (exec)", "usr/share/doc/zebdocs-service/README",
                        "usr/share/doc/zebdocs-service/changelog.gz",
                        "usr/share/doc/zebdocs-service/copyright"};
    // Every page of the source tree, and nothing else.
    const QString www = sourceDir() + QStringLiteral("/service/www");
    // QDir::Files without QDir::Hidden passes over dot files, so a dot file that reached the
    // package would count as unexpected.
    QDirIterator it(www, QDir::Files, QDirIterator::Subdirectories);
    // A page static/a.css below service/www is expected as
    // usr/share/zebdocs/service-www/static/a.css.
    while (it.hasNext())
        service << QStringLiteral("usr/share/zebdocs/service-www/") + QDir(www).relativeFilePath(it.next());
    service.sort();
    QCOMPARE(files(QStringLiteral("zebdocs-service")), service);

    // Nothing in the service's package enables or starts its unit.
    const Run control =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb(QStringLiteral("zebdocs-service"))});
    // dpkg-deb -I lists the maintainer scripts by name. postinst is the one dpkg runs after
    // unpacking, where a unit would be enabled or started.
    QVERIFY2(!control.out.contains(QStringLiteral("postinst")), qPrintable(control.out));
}

// The unit as systemd reads it: a user of its own, sandboxed, and a command line that starts
// the installed service (run here with the unit's options, below the unpacked tree).
void TstPackaging::serviceUnitStartsTheService() {
    const QString unitPath = installed(QStringLiteral("lib/systemd/system/zebdocs-service.service"));
    // With --offline=true the unit file itself is analysed, so it need not be installed. The
    // command fails when the unit's overall exposure is above the threshold.
    const Run security =
        run(QStringLiteral("systemd-analyze"), {QStringLiteral("security"), QStringLiteral("--offline=true"),
                                                QStringLiteral("--threshold=30"), unitPath});
    // The overall rating stands at the end of the long report, so the last 400 characters are
    // enough for the message.
    QVERIFY2(security.exitCode == 0, qPrintable(security.out.right(400) + security.err));
    QFile unit(unitPath);
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    // The line breaks on both sides demand the whole line, so a commented-out setting or a longer
    // value does not pass.
    QVERIFY(text.contains(QStringLiteral("\nDynamicUser=yes\n")));
    QVERIFY(text.contains(QStringLiteral("\nStateDirectory=zebdocs-service\n")));
    static const QRegularExpression exec(QStringLiteral("^ExecStart=(.+)$"),
                                         QRegularExpression::MultilineOption);
    // Without an ExecStart line the capture is empty and the size check below fails. Words are
    // split at spaces alone, so quoted arguments in the unit would not be kept together.
    QStringList command = exec.match(text).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QVERIFY2(command.size() > 1, qPrintable(text));
    QCOMPARE(command.first(), QStringLiteral("/usr/lib/zebdocs/zebdocs-service"));
    // The real state directory belongs to the system, so the run uses one below m_dir.
    const QString state = m_dir.filePath(QStringLiteral("var-lib-zebdocs-service"));
    for (QString& word : command) {
        // Port 0 lets the kernel choose a free port, so the run cannot collide with a service that
        // is already listening.
        word.replace(QStringLiteral("${ZEBDOCS_LISTEN}"), QStringLiteral("127.0.0.1:0"));
        word.replace(QStringLiteral("/var/lib/zebdocs-service"), state);
    }
    // systemd would create the StateDirectory before starting the service, so the test does that
    // here.
    QVERIFY(QDir().mkpath(state));
    QProcess service;
    // The line about listening is found whichever channel the service writes it to.
    service.setProcessChannelMode(QProcess::MergedChannels);
    // start() takes the list by reference, so it sees the arguments after takeFirst() has removed
    // the program. mid(1) drops the leading slash, because installed() adds one.
    service.start(installed(command.takeFirst().mid(1)), command);
    QVERIFY(service.waitForStarted(10000));
    QByteArray output;
    // Output is collected over several calls, since the line may arrive in pieces. An early exit
    // also ends the wait, so a service that fails at once does not cost the full 60 seconds, and
    // the check after the wait tells the two cases apart.
    const auto listening = [&] {
        output += service.readAll();
        return output.contains("listening on 127.0.0.1:") || service.state() == QProcess::NotRunning;
    };
    QVERIFY(QTest::qWaitFor(listening, 60000));
    QVERIFY2(output.contains("listening on 127.0.0.1:"), output.constData());
    // On Linux terminate() sends SIGTERM, and the service must end within 20 seconds of it.
    service.terminate();
    QVERIFY(service.waitForFinished(20000));
}

// Each tag lintian warns of is named in docs/packaging.md, with why it stays.
void TstPackaging::lintianFindsNoErrorsAndEveryWarningIsExplained() {
    // Without the option lintian cuts off a tag that occurs many times. Its exit code reports
    // errors, so warnings need the loop below.
    const Run lintian = run(QStringLiteral("lintian"),
                            {QStringLiteral("--no-tag-display-limit"), deb(QStringLiteral("zebdocs")),
                             deb(QStringLiteral("zebdocs-service"))});
    QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.out + lintian.err));
    QFile notes(sourceDir() + QStringLiteral("/docs/packaging.md"));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    const QString explained = QString::fromUtf8(notes.readAll());
    // A line "W: zebdocs: some-tag details" gives "W" and "some-tag". Lines of other severities do
    // not match.
    static const QRegularExpression tag(QStringLiteral("^([EW]): [^:]+: ([a-z0-9-]+)"),
                                        QRegularExpression::MultilineOption);
    for (auto m = tag.globalMatch(lintian.out); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        QVERIFY2(found.captured(1) == QLatin1String("W"), qPrintable(lintian.out));
        // The backquotes make the notes name the whole tag, so a longer tag that merely contains
        // this one does not count.
        QVERIFY2(explained.contains(QStringLiteral("`") + found.captured(2) + QStringLiteral("`")),
                 qPrintable(found.captured(0) + QStringLiteral(" is not explained in docs/packaging.md")));
    }
}

void TstPackaging::desktopEntryAndMetadataValidate() {
    const Run entry = run(QStringLiteral("desktop-file-validate"),
                          {installed(QStringLiteral("usr/share/applications/zebdocs.desktop"))});
    QVERIFY2(entry.exitCode == 0, qPrintable(entry.out + entry.err));
    // desktop-file-validate can succeed while printing warnings, so its text is searched as well.
    QVERIFY2(!entry.out.contains(QStringLiteral("error:")) && !entry.out.contains(QStringLiteral("warning:")),
             qPrintable(entry.out));
    const QString metainfo = installed(QStringLiteral("usr/share/metainfo/com.zebdocs.zebdocs.metainfo.xml"));
    // --no-net keeps the validator from fetching the screenshots. The loop below looks at the
    // packaged copies instead.
    const Run appstream =
        run(QStringLiteral("appstreamcli"),
            {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--explain"), metainfo});
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out + appstream.err));

    // The screenshots it names are the service's own, kept in the repository.
    QFile file(metainfo);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The captured part starts at static/ and has the same layout as the service's page folder, so
    // it can be looked up there whatever the host is.
    static const QRegularExpression image(
        QStringLiteral("<image>https://[^/<]+/(static/screenshots/[^<]+)</image>"));
    int screenshots = 0;
    for (auto m = image.globalMatch(QString::fromUtf8(file.readAll())); m.hasNext(); ++screenshots) {
        const QString path =
            installed(QStringLiteral("usr/share/zebdocs/service-www/") + m.next().captured(1));
        const QImage shot(path);
        // The image is null when the file is missing and also when it cannot be decoded.
        QVERIFY2(!shot.isNull(), qPrintable(path));
        QVERIFY(shot.width() >= 620 && shot.height() >= 350);
    }
    // Without this count, an expression that matched nothing would let the loop pass with no
    // screenshot checked.
    QCOMPARE(screenshots, 3);
}

void TstPackaging::iconsAreRenderedAtTheirSizes() {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path =
            installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/zebdocs.png").arg(size));
        const QImage icon(path);
        // A missing or unreadable file has size 0 x 0 and fails here, before any pixel is read.
        QCOMPARE(icon.size(), QSize(size, size));
        // A rounded square: transparent corners, opaque inside.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QVERIFY(qAlpha(icon.pixel(size / 2, size / 2)) == 255);
    }
}

// As the desktop's file trigger does after installing: the entry's MimeType registers
// zebdocs:// and xdg-mime names the entry for it.
void TstPackaging::linksAreHandledByTheInstalledEntry() {
    const QString share = installed(QStringLiteral("usr/share"));
    // Writes the cache of MIME types beside the unpacked entries, where xdg-mime looks for
    // handlers.
    const Run update =
        run(QStringLiteral("update-desktop-database"), {share + QStringLiteral("/applications")});
    QVERIFY2(update.exitCode == 0, qPrintable(update.err));
    // A user's own list of default programs would take precedence over the package's entry, hence
    // a home below m_dir.
    QProcessEnvironment env = ZebE2eClient::homeEnvironment(m_dir.filePath(QStringLiteral("home-mime")));
    ZebE2eClient::makeHome(m_dir.filePath(QStringLiteral("home-mime")));
    // Replaces the system's data folders instead of adding to them, so a copy installed on the
    // machine cannot give the answer.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), share);
    // This variable steers xdg-mime to one desktop's tools and lists.
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const Run query =
        run(QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/zebdocs")},
            env);
    QCOMPARE(query.out.trimmed(), QStringLiteral("zebdocs.desktop"));
}

void TstPackaging::installedClientAnswersWithoutADisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Started through the link in usr/bin. Its target is relative, so it leads to the program in
    // the unpacked tree and not to one in the real /usr.
    const Run version = run(installed(QStringLiteral("usr/bin/zebdocs")), {QStringLiteral("--version")}, env);
    QCOMPARE(version.exitCode, 0);
    // The comparison is exact, so any other line on standard output fails it.
    QCOMPARE(version.out, QStringLiteral("zebdocs " ZEB_VERSION "\n"));
    // -l formats a file instead of searching the manual path, and --warnings sends complaints
    // about the markup to standard error, which must stay empty.
    const Run man = run(QStringLiteral("man"),
                        {QStringLiteral("--warnings"), QStringLiteral("-l"),
                         installed(QStringLiteral("usr/share/man/man1/zebdocs.1.gz"))},
                        env);
    QCOMPARE(man.exitCode, 0);
    QVERIFY2(man.err.isEmpty(), qPrintable(man.err));
    QVERIFY(man.out.contains(QStringLiteral("--collect-diagnostics")));
}

void TstPackaging::installedClientSignsInAgainstInstalledService() {
    // The window manager starts separately, so the test waits for it before opening windows.
    QTRY_VERIFY_WITH_TIMEOUT(ZebE2eX11::windowManagerRunning(), 20000);
    ZebE2eFixture fixture;
    const QString client = installed(QStringLiteral("usr/lib/zebdocs/zebdocs"));
    fixture.setPrograms(client, installed(QStringLiteral("usr/lib/zebdocs/zebdocs-service")));
    QVERIFY2(fixture.start(), qPrintable(fixture.error()));
    auto user = fixture.client();
    // The desktop's data folders hold what the package installed (the icon theme).
    user->setEnvironment(QStringLiteral("XDG_DATA_DIRS"),
                         installed(QStringLiteral("usr/share:")) +
                             qEnvironmentVariable("XDG_DATA_DIRS", "/usr/share"));
    QVERIFY(user->start());
    QVERIFY2(fixture.waitForLoginWindow(*user), qPrintable(fixture.error() + user->output()));
    const quint32 window = fixture.signIn(*user);
    // The id must not be 0, since both xprop calls below address this window.
    QVERIFY2(window, qPrintable(fixture.error() + user->output()));

    // Every library of the client is the installed one.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(user->pid()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromUtf8(maps.readAll());
    for (const QString& library :
         {QStringLiteral("/usr/lib/zebdocs/libapp.so"), QStringLiteral("/usr/lib/zebdocs/libDkCef.so"),
          QStringLiteral("/usr/lib/zebdocs/3rdparty/cef/libcef.so")}) {
        QVERIFY2(mapped.contains(m_root + library), qPrintable(library));
    }
    // A client that still loaded libraries from the build tree would work here and fail on a
    // user's machine.
    QVERIFY(!mapped.contains(qEnvironmentVariable("ZEB_BINARY_DIR") + QStringLiteral("/lib/zebdocs/lib")));

    // The window's class is the one the menu entry names, so docks group them.
    const QSettings entry(installed(QStringLiteral("usr/share/applications/zebdocs.desktop")),
                          QSettings::IniFormat);
    const QString wmClass = entry.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
    const Run xprop = run(QStringLiteral("xprop"),
                          {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_CLASS")});
    // xprop prints the names in quotes, so searching with the quotes matches a whole name and not
    // a part of one.
    QVERIFY2(xprop.out.contains(QStringLiteral("\"%1\"").arg(wmClass)), qPrintable(xprop.out + wmClass));
    // The installed icon is the window's own, for task bars that do not read the menu entry.
    const QImage shown = firstWindowIcon(window);
    QVERIFY2(!shown.isNull(), "the window has no icon");
    // The window's icon selects the file: one 32 pixels wide is compared with the 32x32 file. A
    // size that was not installed gives a null image, which sameIcon refuses.
    QVERIFY2(
        sameIcon(shown,
                 QImage(installed(
                     QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/zebdocs.png").arg(shown.width())))),
        qPrintable(QStringLiteral("the window's %1 px icon is not the installed one").arg(shown.width())));
    // Comes last, because the checks above need the living process and its window.
    QVERIFY(fixture.closeAndWait(*user));
}

int main(int argc, char** argv) {
    // A value of 0 or more is returned as the exit code. A negative one means that this process
    // runs the tests itself.
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TstPackaging test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_packaging.moc"
