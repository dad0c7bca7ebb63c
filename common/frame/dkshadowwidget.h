#pragma once

#include "dkshadowborder.h"
#include "idkshadowborderresize.h"

#include <QWidget>

/**
 * Base of the client's frameless top-level windows: owns a DkShadowBorder around itself
 * and fades in when shown with showWithFade(). Maximising is left to the window manager,
 * which puts the window on the available geometry of its screen; forcing a geometry on a
 * maximised window would make it drop the maximised state.
 */
class DkShadowWidget : public QWidget, public IDkShadowBorderResize {
    Q_OBJECT

public:
    explicit DkShadowWidget(QWidget* parent = nullptr);

    virtual void showWithFade();
    virtual void setResizable(bool resizable);
    virtual void onBorderResizing() {}

    DkShadowBorder* shadowBorder() { return &m_border; }

    /** Geometry of the screen that shows widget (the primary screen when it has none). */
    static QRect screenGeometryOf(const QWidget* widget);

    /** The rectangle a maximised window takes on the screen that shows widget: the available
     *  geometry, less one pixel for a taskbar that hides itself where the desktop reports one. */
    static QRect maximizedGeometryOf(const QWidget* widget);

    /**
     * Before a first show at geometry: the window's minimum size (its own or its layout's)
     * no larger than geometry's size nor than the available area of the screen at geometry's
     * centre, so that the window comes at geometry, wholly on the screen. A minimum that fits
     * stays as it is. Returns the minimum size now in force.
     */
    QSize fitMinimumSizeTo(const QRect& geometry);

    // IDkShadowBorderResize
    void borderResizing() final { onBorderResizing(); }

private:
    DkShadowBorder m_border{this};
};
