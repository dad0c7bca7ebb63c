#pragma once

#include "dkcirclewait.h"

/** The cover that hides a tab while its first page loads, in the main window's look. */
class DkLumoCircleWait final : public DkCircleWait {
    Q_OBJECT

public:
    explicit DkLumoCircleWait(QWidget* parent);
};
