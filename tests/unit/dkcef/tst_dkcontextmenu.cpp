/*
 * Checks the rules behind the browser's context menu without a browser or a window.
 * DkContextMenu::entries turns a Target (selection, link, image flag and image address) and a Kind
 * of page into one flat list, with separators between groups. The table test compares command ids
 * alone; labels have a test of their own. Further tests tie the ids to CEF's menu id ranges and
 * settle which links may be opened.
 */
#include "cef_types.h"
#include "dkcontextmenu.h"

#include <QtTest>

using DkCef::DkContextMenu;

// Lets the enum travel through the QVariant behind addColumn and QFETCH; it has to come before
// their first use with this type.
Q_DECLARE_METATYPE(DkContextMenu::Kind)

namespace {

// The commands in order, 0 for a separator.
QList<int> commandsOf(const QList<DkContextMenu::Entry>& entries) {
    QList<int> commands;
    for (const DkContextMenu::Entry& entry : entries)
        commands << entry.command;
    return commands;
}

} // namespace

class TstDkContextMenu : public QObject {
    Q_OBJECT

private slots:
    void entries_data();
    void entries();
    void labelsAreNamed();
    void engineCommandsKeepTheirIds();
    void openableLinks_data();
    void openableLinks();
};

void TstDkContextMenu::entries_data() {
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("image");
    QTest::addColumn<DkContextMenu::Kind>("kind");
    QTest::addColumn<QList<int>>("commands");
    const int sep = DkContextMenu::Separator;
    const int copy = DkContextMenu::Copy, copyLink = DkContextMenu::CopyLink, open = DkContextMenu::OpenLink;
    const int image = DkContextMenu::CopyImage, print = DkContextMenu::Print, pdf = DkContextMenu::SavePdf;
    const QString web = QStringLiteral("https://example.com/a");

    // None outranks the target: selection, link and image together still give an empty list.
    QTest::newRow("no menu, whatever was clicked")
        << QStringLiteral("text") << web << true << DkContextMenu::None << QList<int>{};
    QTest::newRow("page, nothing under the pointer")
        << QString() << QString() << false << DkContextMenu::Page << QList<int>{};
    // The same empty target as in the row before; being a document is what adds printing and
    // saving as PDF.
    QTest::newRow("document, nothing under the pointer")
        << QString() << QString() << false << DkContextMenu::Document << QList<int>{print, pdf};
    QTest::newRow("selection") << QStringLiteral("text") << QString() << false << DkContextMenu::Page
                               << QList<int>{copy};
    QTest::newRow("web link") << QString() << web << false << DkContextMenu::Page
                              << QList<int>{open, copyLink};
    // isOpenableLink refuses mailto, as openableLinks_data shows, and the menu accordingly has no
    // entry to open it.
    QTest::newRow("mailto link: copied, not opened") << QString() << QStringLiteral("mailto:a@example.com")
                                                     << false << DkContextMenu::Page << QList<int>{copyLink};
    // Without an address there is no SaveImage; the next row has one and gets both image commands.
    QTest::newRow("image of no web address")
        << QString() << QString() << true << DkContextMenu::Page << QList<int>{image};
    QTest::newRow("web image") << QString() << QStringLiteral("image:") + web << true << DkContextMenu::Page
                               << QList<int>{image, DkContextMenu::SaveImage};
    // Three groups, link, image and document, need two separators, with none at either end. The
    // image has no address of its own here, so SaveImage is absent.
    QTest::newRow("image in a link, in a document")
        << QString() << web << true << DkContextMenu::Document
        << QList<int>{open, copyLink, sep, image, sep, print, pdf};
    QTest::newRow("selected link text in a document")
        << QStringLiteral("text") << web << false << DkContextMenu::Document
        << QList<int>{copy, sep, open, copyLink, sep, print, pdf};
}

void TstDkContextMenu::entries() {
    QFETCH(QString, selection);
    QFETCH(QString, link);
    QFETCH(bool, image);
    QFETCH(DkContextMenu::Kind, kind);
    QFETCH(QList<int>, commands);
    // "image:" before a link names the image's address rather than a link.
    const bool imageUrl = link.startsWith(QLatin1String("image:"));
    const DkContextMenu::Target target{selection, imageUrl ? QString() : link, image,
                                       imageUrl ? link.mid(6) : QString()};
    QCOMPARE(commandsOf(DkContextMenu::entries(target, kind)), commands);
}

void TstDkContextMenu::labelsAreNamed() {
    // Selection, link and image with an address, all in a document, bring out the full set: Copy,
    // OpenLink, CopyLink, CopyImage, SaveImage, Print and SavePdf.
    const auto entries = DkContextMenu::entries({QStringLiteral("t"), QStringLiteral("https://x.example/"),
                                                 true, QStringLiteral("https://x.example/i.png")},
                                                DkContextMenu::Document);
    QSet<QString> labels;
    for (const DkContextMenu::Entry& entry : entries) {
        if (entry.command == DkContextMenu::Separator)
            QVERIFY(entry.label.isEmpty());
        else
            labels << entry.label;
    }
    QCOMPARE(labels.size(), 7); // every entry its own non-empty label
    // One empty label would still count as a member of the set, so the size alone does not rule it
    // out.
    QVERIFY(!labels.contains(QString()));
}

void TstDkContextMenu::engineCommandsKeepTheirIds() {
    // Copy and CopyImage share the engine's built-in ids, while the application's own commands
    // belong in the range CEF reserves for them. Testing the two ends covers the ids between, as
    // long as CopyLink stays the lowest and SavePdf the highest.
    QCOMPARE(int(DkContextMenu::Copy), int(MENU_ID_COPY));
    QCOMPARE(int(DkContextMenu::CopyImage), int(MENU_ID_COPY_IMAGE));
    QVERIFY(int(DkContextMenu::CopyLink) >= int(MENU_ID_USER_FIRST));
    QVERIFY(int(DkContextMenu::SavePdf) <= int(MENU_ID_USER_LAST));
}

void TstDkContextMenu::openableLinks_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("openable");
    // What counts is the scheme, http or https, together with a host; a numeric address with a
    // port will do.
    QTest::newRow("https") << QStringLiteral("https://example.com/x") << true;
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080/") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("mailto") << QStringLiteral("mailto:a@example.com") << false;
    QTest::newRow("custom scheme") << QStringLiteral("zebdocs://open") << false;
    // The scheme is right, but nothing stands between the second and third slash, so the host is
    // empty.
    QTest::newRow("no host") << QStringLiteral("http:///x") << false;
    QTest::newRow("empty") << QString() << false;
}

void TstDkContextMenu::openableLinks() {
    QFETCH(QString, url);
    QFETCH(bool, openable);
    QCOMPARE(DkContextMenu::isOpenableLink(url), openable);
}

// The tests work on plain values, so no application object is created.
QTEST_APPLESS_MAIN(TstDkContextMenu)
#include "tst_dkcontextmenu.moc"
