#include <QTest>
class TestDkNavigationMenus : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestDkNavigationMenus)
#include "tst_dknavigationmenus.moc"
