#pragma once

#include <QPen>
#include <QWidget>

class QPainter;

/**
 * What both shadow borders share: a transparent tool window that lies margin() pixels
 * around its target, follows it through an event filter, and turns a left press on one
 * of its eight zones into a resize of the target run by the window manager.
 *
 * Only the ring outside the target takes the mouse (the window's mask), so the target
 * below stays reachable on systems that do not pass clicks through transparent pixels.
 * Without compositing, where the transparent shadow would show black, the ring shrinks
 * to a thin opaque frame (FlatWidth pixels outside the target) painted by paintFlat().
 * On X11 the X server draws that frame straight onto the window (four outlines): no
 * backing store is flushed, which under the GPU flush path would render and present the
 * whole window around the target on the GUI thread for a few pixels of frame.
 *
 * The painting does not depend on the target's activation, so activation changes do not
 * repaint the border.
 */
class DkShadowBorderBase : public QWidget {
    Q_OBJECT

public:
    static constexpr int FlatWidth = 4;

    ~DkShadowBorderBase() override;

    QWidget* target() const { return m_target; }
    int margin() const { return m_margin; }

    bool isResizable() const { return m_resizable; }
    void setResizable(bool resizable);

    /** Command of the zone under the mouse (0 = none) and of the press in progress. */
    int hoverCommand() const { return m_hoverCommand; }
    int pressedCommand() const { return m_pressedCommand; }

    /** Shows the border around a visible target at its place, or hides it. */
    void syncGeometry();

    /** Whether the shadow is blended with what lies below (decided when the border shows). */
    bool isTranslucent() const { return m_translucent; }

protected:
    DkShadowBorderBase(QWidget* target, int margin);

    /** Whether the border stays hidden while the target is maximised. */
    virtual bool hidesWhenMaximized() const = 0;
    virtual void onMouseMoved() {}
    /** Paints the shadow layers and the outline around a target of size w x h. */
    virtual void paintShadow(QPainter& painter, int w, int h) = 0;
    static QPen layerPen(const QColor& colour, qreal width);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /** None: painted on screen, the flat frame is drawn by the X server (paintFlatByServer()). */
    QPaintEngine* paintEngine() const override { return nullptr; }

private:
    void updateMask();
    void paintFlat(QPainter& painter);
    /** The flat frame drawn by the X server on the window; false when it cannot be. */
    bool paintFlatByServer();

    QWidget* m_target = nullptr;
    int m_margin = 0;
    bool m_resizable = true;
    int m_pressedCommand = 0;
    int m_hoverCommand = 0;
    bool m_translucent = true;
};
