// The API's string and reference-counting types.

#include "cef_base.h"
#include "cef_types.h"

#include <QtTest>

namespace {

class Counted final : public CefBase {
public:
    explicit Counted(int* deletions)
        : m_deletions(deletions) {}
    ~Counted() override { ++*m_deletions; }

private:
    int* m_deletions;
    IMPLEMENT_REFCOUNTING(Counted);
};

} // namespace

class TestCefString : public QObject {
    Q_OBJECT

private slots:
    void utf8RoundTrip_data();
    void utf8RoundTrip();
    void invalidUtf8BecomesReplacement_data();
    void invalidUtf8BecomesReplacement();
    void loneSurrogateBecomesReplacement();
    void viewWritesThroughToStorage();
    void copyOfViewIsIndependent();
    void refPtrDeletesWithLastReference();
    void timeRoundTrip();
};

void TestCefString::utf8RoundTrip_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("utf16Length");

    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("ascii") << QByteArray("zh-CN") << 5;
    QTest::newRow("two-byte") << QByteArray("h\xc3\xa9llo") << 5;
    QTest::newRow("CJK") << QByteArray("\xe9\x80\x89\xe6\x8b\xa9\xe6\x96\x87\xe4\xbb\xb6") << 4;
    QTest::newRow("outside the BMP (surrogate pair)") << QByteArray("a\xf0\x9f\x98\x80"
                                                                    "b")
                                                      << 4;
}

void TestCefString::utf8RoundTrip() {
    QFETCH(QByteArray, utf8);
    QFETCH(int, utf16Length);
    const CefString s(utf8.toStdString());
    QCOMPARE(int(s.length()), utf16Length);
    QCOMPARE(QByteArray::fromStdString(s.ToString()), utf8);
    QCOMPARE(QString::fromStdU16String(s.ToString16()), QString::fromUtf8(utf8));
    QCOMPARE(CefString(s.ToWString()).ToString(), utf8.toStdString());
}

void TestCefString::invalidUtf8BecomesReplacement_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << QStringLiteral("a\uFFFDz");
    QTest::newRow("truncated sequence at end") << QByteArray("a\xe9\x80") << QStringLiteral("a\uFFFD\uFFFD");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\uFFFD");
    QTest::newRow("broken sequence keeps next char") << QByteArray("\xe9"
                                                                   "A")
                                                     << QStringLiteral("\uFFFDA");
}

void TestCefString::invalidUtf8BecomesReplacement() {
    QFETCH(QByteArray, utf8);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdU16String(CefString(utf8.toStdString()).ToString16()), expected);
}

void TestCefString::loneSurrogateBecomesReplacement() {
    const std::u16string lone{u'a', char16_t(0xD800), u'b'};
    QCOMPARE(QByteArray::fromStdString(CefString(lone).ToString()), QByteArray("a\xef\xbf\xbd"
                                                                               "b"));
}

void TestCefString::viewWritesThroughToStorage() {
    CefSettings settings;
    CefString(&settings.locale) = "zh-CN";
    CefString(&settings.cache_path).FromString("/tmp/cache");
    QCOMPARE(CefString(&settings.locale).ToString(), std::string("zh-CN"));
    QCOMPARE(QString::fromStdU16String(settings.cache_path.str), QStringLiteral("/tmp/cache"));
    CefString(&settings.locale).clear();
    QVERIFY(settings.locale.str.empty());
}

void TestCefString::copyOfViewIsIndependent() {
    cef_string_t storage;
    CefString view(&storage);
    view = "first";
    CefString copy(view);
    copy = "second";
    QCOMPARE(CefString(&storage).ToString(), std::string("first"));
    CefString moved(std::move(view));
    QCOMPARE(moved.ToString(), std::string("first"));
    QCOMPARE(CefString(&storage).ToString(), std::string("first"));
}

void TestCefString::refPtrDeletesWithLastReference() {
    int deletions = 0;
    {
        CefRefPtr<Counted> a = new Counted(&deletions);
        QVERIFY(a->HasOneRef());
        CefRefPtr<CefBase> b = a;
        QVERIFY(!a->HasOneRef());
        CefRefPtr<Counted> c = std::move(a);
        QVERIFY(!a);
        b = nullptr;
        QVERIFY(c->HasOneRef());
        QCOMPARE(deletions, 0);
        c = c; // self-assignment keeps the object
        QCOMPARE(deletions, 0);
    }
    QCOMPARE(deletions, 1);
}

void TestCefString::timeRoundTrip() {
    CefTime t;
    QVERIFY(t.IsNull());
    QCOMPARE(t.GetTimeT(), std::time_t(0));
    t.SetTimeT(1766500000);
    QVERIFY(!t.IsNull());
    QCOMPARE(t.year, 2025);
    QCOMPARE(t.GetTimeT(), std::time_t(1766500000));
}

QTEST_APPLESS_MAIN(TestCefString)
#include "tst_cefstring.moc"
