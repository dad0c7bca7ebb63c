#include "dklumocirclewait.h"

DkLumoCircleWait::DkLumoCircleWait(QWidget* parent)
    : DkCircleWait(parent, tabLook()) {}
