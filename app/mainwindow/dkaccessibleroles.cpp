#include "dkaccessibleroles.h"

#include "dkaccessibletab.h"
#include "dkmultinavigation.h"
#include "dknavigationitem.h"

#include <QAccessibleWidget>

namespace DkAccessibleRoles {

namespace {

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (className == QLatin1String("DkNavigationItem"))
        return new DkAccessibleTab<DkNavigationItem>(static_cast<DkNavigationItem*>(object));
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
