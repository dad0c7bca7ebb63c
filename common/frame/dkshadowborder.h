#pragma once

#include "dkshadowborderbase.h"

class IDkShadowBorderResize;

/**
 * The drop shadow of a main window: 17 layers of black from the window outwards, and
 * resizing by dragging them. Hidden while the target is hidden, minimised or maximised.
 */
class DkShadowBorder : public DkShadowBorderBase {
    Q_OBJECT

public:
    static constexpr int Margin = 17;

    explicit DkShadowBorder(QWidget* target);

    /** The listener is told about every mouse move over the border, resizable or not. */
    void setResizeListener(IDkShadowBorderResize* listener) { m_listener = listener; }

protected:
    bool hidesWhenMaximized() const override { return true; }
    void onMouseMoved() override;
    void paintShadow(QPainter& painter, int w, int h) override;

private:
    IDkShadowBorderResize* m_listener = nullptr;
};
