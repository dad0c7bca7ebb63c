#pragma once

#include "idklogincontenttab.h"

/** The DingTalk page; its login-show event goes under WeChat's label, as it has none of its own. */
class DkLoginDingView final : public IDkLoginContentTab {
    Q_OBJECT

public:
    explicit DkLoginDingView(QWidget* parent);

    void activate() override;
    void deactivate() override;
    void notifyMoveOrResizeStarted() override;
};
