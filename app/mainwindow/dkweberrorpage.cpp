#include "dkweberrorpage.h"

DkWebErrorPage::DkWebErrorPage(QWidget* parent)
    : DkErrorPage(parent, tabLook()) {}
