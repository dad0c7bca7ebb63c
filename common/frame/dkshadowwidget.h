#pragma once

#include "dkshadowborder.h"
#include "idkshadowborderresize.h"

#include <QWidget>

/**
 * Base of the client's frameless top-level windows: owns a DkShadowBorder around itself,
 * fades in when shown with showWithFade(), and when maximised fills the available
 * geometry of its screen (less one pixel for a taskbar that hides itself, where the
 * desktop reports one).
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

    /** The rectangle a maximised window takes on the screen that shows widget. */
    static QRect maximizedGeometryOf(const QWidget* widget);

    // IDkShadowBorderResize
    void borderResizing() final { onBorderResizing(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitToWorkArea();

    DkShadowBorder m_border{this};
    bool m_adjusting = false;
};
