#include "dkkeytable.h"
#include "dkscript.h"

#include <QTest>

using DkCef::DkKeyTable;
using DkCef::DkScript;

class TstDkScript : public QObject {
    Q_OBJECT

private slots:
    void callbackNames_data();
    void callbackNames();
    void callbackCall_data();
    void callbackCall();
    void callbackCallRefusesBadNames();
    void logSummaryNamesTheFunctionOnly_data();
    void logSummaryNamesTheFunctionOnly();
    void keyTable_data();
    void keyTable();
};

void TstDkScript::callbackNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("identifier") << "onDone" << true;
    QTest::newRow("dollar and underscore") << "$_cb1" << true;
    QTest::newRow("dotted path") << "window.app.events.onDrop" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading digit") << "1cb" << false;
    QTest::newRow("empty path part") << "a..b" << false;
    QTest::newRow("leading dot") << ".a" << false;
    QTest::newRow("trailing dot") << "a." << false;
    QTest::newRow("call") << "alert(1)" << false;
    QTest::newRow("statement") << "cb;fetch('x')" << false;
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("index") << "a['b']" << false;
    QTest::newRow("hyphen") << "a-b" << false;
    QTest::newRow("line break") << "a\nb" << false;
    QTest::newRow("non-ASCII letters") << QStringLiteral("回调") << false;
    QTest::newRow("longer than 256") << QString(257, u'a') << false;
}

void TstDkScript::callbackNames() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(DkScript::isCallbackName(name), accepted);
}

void TstDkScript::callbackCall_data() {
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("base64");
    QTest::addColumn<QString>("script");

    QTest::newRow("plain") << "done" << false << "cb('done')";
    QTest::newRow("empty") << "" << false << "cb('')";
    QTest::newRow("single quote") << "it's" << false << "cb('it\\'s')";
    QTest::newRow("backslash") << "C:\\dir\\" << false << "cb('C:\\\\dir\\\\')";
    QTest::newRow("backslash before quote") << "\\'" << false << "cb('\\\\\\'')";
    QTest::newRow("line ends") << "a\r\nb" << false << "cb('a\\r\\nb')";
    QTest::newRow("quote cannot end the string") << "');alert(1);('" << false << "cb('\\');alert(1);(\\'')";
    QTest::newRow("JSON stays") << "{\"a\":[1]}" << false << "cb('{\"a\":[1]}')";
    QTest::newRow("Base64 of UTF-8") << QStringLiteral("文档 it's") << true << "cb('5paH5qGjIGl0J3M=')";
    QTest::newRow("Base64 of empty") << "" << true << "cb('')";
}

void TstDkScript::callbackCall() {
    QFETCH(QString, result);
    QFETCH(bool, base64);
    QFETCH(QString, script);
    QCOMPARE(DkScript::callbackCall(QStringLiteral("cb"), result, base64), script);
}

void TstDkScript::callbackCallRefusesBadNames() {
    QVERIFY(DkScript::callbackCall(QStringLiteral("alert(document.cookie);x"), QStringLiteral("r"), false)
                .isEmpty());
    QVERIFY(DkScript::plainCall(QStringLiteral("x=1;cb"), QStringLiteral("true")).isEmpty());
    QCOMPARE(DkScript::plainCall(QStringLiteral("page.onNet"), QStringLiteral("false")),
             QStringLiteral("page.onNet(false)"));
}

void TstDkScript::logSummaryNamesTheFunctionOnly_data() {
    QTest::addColumn<QString>("js");
    QTest::addColumn<QString>("summary");

    QTest::newRow("callback") << "onLogin('c2VjcmV0')"
                              << "onLogin (19 chars)";
    QTest::newRow("dotted callback") << "a.b(true)"
                                     << "a.b (9 chars)";
    QTest::newRow("free script") << "document.title='x'"
                                 << "script (18 chars)";
    QTest::newRow("parenthesis first") << "(function(){})()"
                                       << "script (16 chars)";
}

void TstDkScript::logSummaryNamesTheFunctionOnly() {
    QFETCH(QString, js);
    QFETCH(QString, summary);
    QCOMPARE(DkScript::logSummary(js), summary);
}

void TstDkScript::keyTable_data() {
    QTest::addColumn<int>("vk");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("action");

    QTest::newRow("F5") << 0x74 << false << false << 1;
    QTest::newRow("Ctrl+F5") << 0x74 << true << false << 1;
    QTest::newRow("Ctrl+W") << 0x57 << true << false << 2;
    QTest::newRow("W") << 0x57 << false << false << DkKeyTable::None;
    QTest::newRow("Ctrl+Shift+Tab") << 0x09 << true << true << 3;
    QTest::newRow("Ctrl+Tab") << 0x09 << true << false << 4;
    QTest::newRow("Tab") << 0x09 << false << false << DkKeyTable::None;
    QTest::newRow("Shift+Tab") << 0x09 << false << true << DkKeyTable::None;
    QTest::newRow("Ctrl+R") << 0x52 << true << false << 5;
    QTest::newRow("R") << 0x52 << false << true << DkKeyTable::None;
    QTest::newRow("F12") << 0x7B << false << false << DkKeyTable::DevTools;
    QTest::newRow("Ctrl+A") << 0x41 << true << false << DkKeyTable::None;
}

void TstDkScript::keyTable() {
    QFETCH(int, vk);
    QFETCH(bool, ctrl);
    QFETCH(bool, shift);
    QFETCH(int, action);
    QCOMPARE(DkKeyTable::action(vk, ctrl, shift), action);
}

QTEST_GUILESS_MAIN(TstDkScript)
#include "tst_dkscript.moc"
