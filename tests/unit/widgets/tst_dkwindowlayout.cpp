#include "dkwindowlayout.h"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Sizes its one child itself, as a tab sizes its view, and counts the resizes it is sent.
class SizingHost : public QWidget {
public:
    explicit SizingHost(QWidget* parent)
        : QWidget(parent)
        , child(new QWidget(this)) {}
    QWidget* child;
    int resizes = 0;

protected:
    void resizeEvent(QResizeEvent* event) override {
        ++resizes;
        child->setGeometry(QRect(QPoint(), event->size()));
        QWidget::resizeEvent(event);
    }
};

} // namespace

class TestDkWindowLayout : public QObject {
    Q_OBJECT

private slots:
    void hiddenWindowLaidOutAtItsPresentSize();
    void shownWindowLeftAlone();
};

// The window's layout was done at one size, then the hidden window got another: its widgets
// take the second, the ones sized by hand included, and Qt sends them nothing more at the show.
void TestDkWindowLayout::hiddenWindowLaidOutAtItsPresentSize() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    auto* host = new SizingHost(nullptr);
    layout->addWidget(bar);
    layout->addWidget(host, 1);
    window.resize(400, 300);
    layout->activate(); // as a minimum size read before the window is placed does
    window.setGeometry(100, 100, 1200, 850);
    QVERIFY(!window.isVisible());

    DkWindowLayout::layOutIfHidden(host->child);
    QCOMPARE(host->geometry(), QRect(0, 40, 1200, 810));
    QCOMPARE(host->child->size(), QSize(1200, 810));
    QCOMPARE(host->resizes, 1);
    QVERIFY(!host->testAttribute(Qt::WA_PendingResizeEvent));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(host->child->size(), QSize(1200, 810));
    QCOMPARE(host->resizes, 1); // nothing left pending for the show
}

void TestDkWindowLayout::shownWindowLeftAlone() {
    QWidget window;
    auto* host = new SizingHost(&window);
    host->setGeometry(0, 0, 100, 100);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int resizes = host->resizes;
    host->child->resize(10, 10);

    DkWindowLayout::layOutIfHidden(host);
    QCOMPARE(host->child->size(), QSize(10, 10));
    QCOMPARE(host->resizes, resizes);
    DkWindowLayout::layOutIfHidden(nullptr); // nothing to lay out
}

QTEST_MAIN(TestDkWindowLayout)
#include "tst_dkwindowlayout.moc"
