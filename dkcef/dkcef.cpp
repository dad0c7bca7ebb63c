#include "dkcefctrl.h"

extern "C" DKCEF_EXPORT DkCef::ICef* getDkCef()
{
    return DkCef::DkCefCtrl::instance();
}
