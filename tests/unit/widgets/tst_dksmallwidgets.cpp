/*
 * Tests small widgets by driving real objects and checking their signals, style sheet text,
 * rendered pixels and paint counts. Several pixel checks go through renderTransparent, which
 * leaves whatever a widget did not paint at alpha 0, so shape and colour can be read from one
 * image. A slot ending in _data fills the table that QFETCH reads in the slot of the same name,
 * which runs once per row.
 */
#include "dkclicklabel.h"
#include "dkhline.h"
#include "dkmasklabel.h"
#include "dkmovielabel.h"

#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts its own paint events.
class PaintCounter final : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Without DrawWindowBackground in the flags, the transparent fill survives wherever the widget
// paints nothing. The image has the widget's size, so pixel positions equal widget positions.
QImage renderTransparent(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestDkSmallWidgets : public QObject {
    Q_OBJECT

private slots:
    void clickLabel();
    void maskLabelClipsToCircle_data();
    void maskLabelClipsToCircle();
    void maskLabelWithoutPicture();
    void hlineColour_data();
    void hlineColour();
    void hlinePaintsItsColour();
    void movieLabelRepaintsAlone_data();
    void movieLabelRepaintsAlone();
};

void TestDkSmallWidgets::clickLabel() {
    DkClickLabel label;
    label.resize(50, 20);
    QSignalSpy clicked(&label, &DkClickLabel::clicked);
    QTest::mousePress(&label, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0); // on release, not on press
    QTest::mouseRelease(&label, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QTest::mouseClick(&label, Qt::RightButton);
    QTest::mouseClick(&label, Qt::MiddleButton);
    QCOMPARE(clicked.count(), 1);

    DkMaskLabel avatar;
    avatar.resize(40, 40);
    QSignalSpy avatarClicked(&avatar, &DkClickLabel::clicked);
    QTest::mouseClick(&avatar, Qt::LeftButton);
    QCOMPARE(avatarClicked.count(), 1);
}

void TestDkSmallWidgets::maskLabelClipsToCircle_data() {
    QTest::addColumn<QSize>("labelSize");
    QTest::addColumn<QSize>("pictureSize");
    QTest::newRow("square label, larger picture") << QSize(40, 40) << QSize(120, 120);
    // A 20 pixel picture in a 60 pixel label passes the side checks only if it is made to cover
    // the whole circle.
    QTest::newRow("square label, smaller picture") << QSize(60, 60) << QSize(20, 20);
}

void TestDkSmallWidgets::maskLabelClipsToCircle() {
    QFETCH(QSize, labelSize);
    QFETCH(QSize, pictureSize);
    QPixmap picture(pictureSize);
    picture.fill(Qt::red);
    DkMaskLabel label;
    label.resize(labelSize);
    label.setPixmap(picture);

    const QImage image = renderTransparent(label);
    // With d = 40 the last test point is (4, 4), about 22.6 pixels from the centre (20, 20) and so
    // beyond the radius of 20; a square with slightly rounded corners would fail there.
    const int d = qMin(labelSize.width(), labelSize.height());
    const QColor centre = image.pixelColor(d / 2, d / 2);
    QCOMPARE(centre.alpha(), 255);
    QCOMPARE(centre.red(), 255);
    // Corners lie outside the circle.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(d - 1, 0), QPoint(0, d - 1), QPoint(d - 1, d - 1), QPoint(d / 10, d / 10)}) {
        QVERIFY2(image.pixelColor(corner).alpha() == 0,
                 qPrintable(QString("(%1, %2)").arg(corner.x()).arg(corner.y())));
    }
    // The circle touches the middle of each side.
    QVERIFY(image.pixelColor(d / 2, 1).alpha() > 0);
    QVERIFY(image.pixelColor(1, d / 2).alpha() > 0);
}

void TestDkSmallWidgets::maskLabelWithoutPicture() {
    DkMaskLabel label;
    // The label is not square, so a circle of diameter 30 would leave (79, 29), the last pixel,
    // unpainted.
    label.resize(80, 30);
    label.setStyleSheet(QStringLiteral("background: #00ff00;"));
    label.setText(QStringLiteral("头像"));
    const QImage image = renderTransparent(label);
    // Painted as a plain label: its background fills the corners too.
    QCOMPARE(image.pixelColor(0, 0), QColor(0, 255, 0));
    QCOMPARE(image.pixelColor(79, 29), QColor(0, 255, 0));
}

void TestDkSmallWidgets::hlineColour_data() {
    QTest::addColumn<unsigned>("rgb");
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("six digits, lower case") << 0xE2E2E2u << "background : #e2e2e2;";
    // 0xDC becomes 00dc: the hex text is padded with zeros to at least four digits, not six, while
    // 0x1ABCD keeps its five.
    QTest::newRow("four digits") << 0xDCu << "background : #00dc;";
    QTest::newRow("five digits") << 0x1ABCDu << "background : #1abcd;";
    QTest::newRow("zero") << 0x0u << "background : #0000;";
}

void TestDkSmallWidgets::hlineColour() {
    QFETCH(unsigned, rgb);
    QFETCH(QString, styleSheet);
    DkHLine line(rgb);
    QCOMPARE(line.styleSheet(), styleSheet);
    QVERIFY(!line.parent());
}

void TestDkSmallWidgets::hlinePaintsItsColour() {
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* line = new DkHLine(0xE2E2E2);
    layout->addWidget(line);
    QCOMPARE(line->parentWidget(), &host); // owned through the layout
    host.resize(100, 20);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The fixed size overrides what the layout gave the line; the image becomes 50 by 1 and
    // contains (10, 0).
    line->setFixedSize(50, 1);
    const QImage image = renderTransparent(*line);
    QCOMPARE(image.pixelColor(10, 0), QColor(0xe2, 0xe2, 0xe2));
}

// A frame of the animation must repaint (and present) the label alone: neither its parent
// nor the window around it. The label is native; its ancestors stay as they were.
void TestDkSmallWidgets::movieLabelRepaintsAlone_data() {
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("plain window") << QString();
    // Qt turns autoFillBackground off under a style sheet with a background.
    QTest::newRow("style sheet with a background") << QStringLiteral("background: white;");
}

void TestDkSmallWidgets::movieLabelRepaintsAlone() {
    QFETCH(QString, styleSheet);
    const QColor background(20, 180, 40);
    QWidget window;
    window.setStyleSheet(styleSheet);
    window.resize(300, 200);
    auto* cover = new PaintCounter(&window);
    cover->setGeometry(0, 0, 300, 200);
    auto* label = new DkMovieLabel(background, cover);
    label->setGeometry(100, 60, 68, 68);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first paint must be over before the counter is reset, or it would be counted as caused
    // by the label.
    QTRY_VERIFY(cover->paints > 0);

    // internalWinId() only reports an existing native window, whereas winId() would create one and
    // change what is tested.
    QVERIFY(label->internalWinId() != 0);
    QCOMPARE(cover->internalWinId(), WId(0));
    QCOMPARE(label->grab().toImage().pixelColor(34, 34), background);

    cover->paints = 0;
    for (int i = 0; i < 5; ++i) {
        // update() only queues a repaint and merges repeated calls, so events are processed in
        // each round to get separate frames.
        label->update();
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);
    QCOMPARE(cover->paints, 0);

    // An update of the cover beside the label does repaint it: the count above can move.
    cover->update(QRect(0, 0, 50, 50));
    QTRY_VERIFY(cover->paints > 0);
}

QTEST_MAIN(TestDkSmallWidgets)
#include "tst_dksmallwidgets.moc"
