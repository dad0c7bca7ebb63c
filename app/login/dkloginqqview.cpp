#include "dkloginqqview.h"

#include "dkdisplayscale.h"
#include "dklogintype.h"
#include "dkloginwebview.h"

DkLoginQQView::DkLoginQQView(QWidget* parent)
    : IDkLoginContentTab(parent) {
    const int parentWidth = parent ? parent->width() : 0;
    createWebView(LoginQQ)->setMinimumWidth(parentWidth + static_cast<int>(DkAllCommon::dpiScaled(20)));
}

void DkLoginQQView::activate() {
    startLogin(QStringLiteral("qq"));
}

void DkLoginQQView::deactivate() {
    IDkLoginContentTab::deactivate();
}

void DkLoginQQView::notifyMoveOrResizeStarted() {
    IDkLoginContentTab::notifyMoveOrResizeStarted();
}
