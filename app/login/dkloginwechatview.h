#pragma once

#include "idklogincontenttab.h"

/** The WeChat page: a QR code to scan. */
class DkLoginWeChatView final : public IDkLoginContentTab {
    Q_OBJECT

public:
    explicit DkLoginWeChatView(QWidget* parent);

    void activate() override;
    void deactivate() override;
    void notifyMoveOrResizeStarted() override;
};
