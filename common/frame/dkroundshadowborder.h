#pragma once

#include "dkshadowborderbase.h"

/**
 * The softer, rounded shadow of small pop-up windows: 20 layers. Unlike DkShadowBorder
 * it has no listener and stays shown while the target is maximised.
 */
class DkRoundShadowBorder : public DkShadowBorderBase {
    Q_OBJECT

public:
    static constexpr int Margin = 20;

    explicit DkRoundShadowBorder(QWidget* target);

protected:
    bool hidesWhenMaximized() const override { return false; }
    void paintShadow(QPainter& painter, int w, int h) override;
};
