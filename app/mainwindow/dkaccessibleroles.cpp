#include "dkaccessibleroles.h"

#include "dkmultinavigation.h"
#include "dknavigationitem.h"

#include <QAccessibleWidget>

namespace DkAccessibleRoles {

namespace {

class AccessibleTab final : public QAccessibleWidget {
public:
    explicit AccessibleTab(DkNavigationItem* item)
        : QAccessibleWidget(item, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? item()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = item()->isSelected();
        return s;
    }

private:
    DkNavigationItem* item() const { return static_cast<DkNavigationItem*>(widget()); }
};

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (className == QLatin1String("DkNavigationItem"))
        return new AccessibleTab(static_cast<DkNavigationItem*>(object));
    if (className == QLatin1String("DkMultiNavigation"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    // The user's picture in the strip opens the user menu: a button, named by the strip.
    if (className == QLatin1String("DkMaskLabel") &&
        !static_cast<QWidget*>(object)->accessibleName().isEmpty())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Button);
    return nullptr;
}

} // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(&interfaceFor);
        return true;
    }();
    (void)installed;
}

} // namespace DkAccessibleRoles
