#include "dklumocirclewait.h"

DkLumoCircleWait::DkLumoCircleWait(QWidget* parent)
    : DkCircleWait(parent, {QSize(68, 68), false}) {}
