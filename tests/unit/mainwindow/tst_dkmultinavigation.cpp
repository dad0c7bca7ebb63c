#include <QTest>
class TestDkMultiNavigation : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestDkMultiNavigation)
#include "tst_dkmultinavigation.moc"
