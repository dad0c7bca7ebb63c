#include "dklogindingview.h"

#include "dklogintype.h"

DkLoginDingView::DkLoginDingView(QWidget* parent)
    : IDkLoginContentTab(parent) {
    createWebView(LoginDing);
}

void DkLoginDingView::activate() {
    startLogin(QStringLiteral("wechat"));
}

void DkLoginDingView::deactivate() {
    IDkLoginContentTab::deactivate();
}

void DkLoginDingView::notifyMoveOrResizeStarted() {
    IDkLoginContentTab::notifyMoveOrResizeStarted();
}
