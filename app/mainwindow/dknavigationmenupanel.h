#pragma once

#include <QString>

class DkRoundShadowBorder;
class QMenu;
class QVBoxLayout;
class QWidget;
class QWidgetAction;

/**
 * What the strip's two pop-up menus share: a frameless menu without the window system's
 * drop shadow (translucent where the desktop composites, opaque where it does not),
 * holding one white panel through a widget action and drawing its own rounded shadow
 * around itself.
 */
namespace DkNavigationMenuPanel {

struct Panel {
    QWidget* widget = nullptr;
    QVBoxLayout* layout = nullptr;
    DkRoundShadowBorder* shadow = nullptr;
    /** The desktop composites: the menu is translucent, with a half-transparent border. */
    bool translucent = true;
};

/** Steps 1 to 3: the menu's flags, the panel and its layout, the shadow. */
Panel prepare(QMenu* menu);
/** Steps 5 and 6: the panel as the menu's one action, the menu's style sheet. */
QWidgetAction* finish(QMenu* menu, const Panel& panel);

/** "%1px" numbers of the style sheets: dpiScaled values in QString's shortest form. */
QString scaledNumber(int value);

} // namespace DkNavigationMenuPanel
