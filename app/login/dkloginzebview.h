#pragma once

#include "idklogincontenttab.h"

/** The phone or e-mail page: the service's own account login. */
class DkLoginZebView final : public IDkLoginContentTab {
    Q_OBJECT

public:
    explicit DkLoginZebView(QWidget* parent);

    void activate() override;
    void deactivate() override;
    void notifyMoveOrResizeStarted() override;
};
