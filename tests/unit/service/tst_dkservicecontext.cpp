// The in-memory tables of the service's context: captchas and QR codes bounded per peer.

#include "dkservicecontext.h"

#include <QtTest>

class TestDkServiceContext final : public QObject {
    Q_OBJECT

private slots:
    void aPeersFloodPushesOutOnlyItsOwnCodes();
    void peersBeyondTheTableStillGetCodes();
};

void TestDkServiceContext::aPeersFloodPushesOutOnlyItsOwnCodes() {
    DkServiceContext ctx;
    ctx.peerLiveCodes = 5;
    QString code;
    const QString mine = ctx.newCaptcha("10.0.0.1", code);
    const QString myQr = ctx.newQrCode("10.0.0.1");
    QList<QPair<QString, QString>> flooded;
    for (int i = 0; i < DkServiceContext::maxLiveCodes + 1; ++i) {
        QString c;
        flooded.append({ctx.newCaptcha("10.0.0.2", c), c});
        ctx.newQrCode("10.0.0.2");
    }
    QVERIFY(ctx.withQrCode(myQr, [](DkServiceContext::QrCode&) {}));
    QVERIFY(ctx.takeCaptcha(mine, code));
    // The flooding peer holds its newest five; the one before them is gone.
    for (qsizetype i = flooded.size() - 5; i < flooded.size(); ++i)
        QVERIFY(ctx.takeCaptcha(flooded[i].first, flooded[i].second));
    QVERIFY(!ctx.takeCaptcha(flooded[flooded.size() - 6].first, flooded[flooded.size() - 6].second));
}

void TestDkServiceContext::peersBeyondTheTableStillGetCodes() {
    DkServiceContext ctx;
    ctx.peerLiveCodes = 3;
    // As many peers as the table of peers holds: one more still gets a code that works, and
    // the first ones keep theirs.
    QList<QPair<QString, QString>> first;
    for (int p = 0; p < DkServiceContext::maxLiveCodes; ++p) {
        QString code;
        const QString id = ctx.newCaptcha(QStringLiteral("10.1.%1.%2").arg(p / 256).arg(p % 256), code);
        if (p < 10)
            first.append({id, code});
    }
    QString code;
    const QString last = ctx.newCaptcha("10.9.9.9", code);
    QVERIFY(ctx.takeCaptcha(last, code));
    for (const auto& c : first)
        QVERIFY(ctx.takeCaptcha(c.first, c.second));
}

QTEST_GUILESS_MAIN(TestDkServiceContext)
#include "tst_dkservicecontext.moc"
