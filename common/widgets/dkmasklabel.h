#pragma once

#include "dkclicklabel.h"

/** A clickable label that draws its picture inside a circle (an avatar). */
class DkMaskLabel : public DkClickLabel {
    Q_OBJECT

public:
    explicit DkMaskLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
