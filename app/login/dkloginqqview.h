#pragma once

#include "idklogincontenttab.h"

/** The QQ page. */
class DkLoginQQView final : public IDkLoginContentTab {
    Q_OBJECT

public:
    explicit DkLoginQQView(QWidget* parent);

    void activate() override;
    void deactivate() override;
    void notifyMoveOrResizeStarted() override;
};
