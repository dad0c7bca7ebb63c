#include "dkloginwechatview.h"

#include "dklogintype.h"

DkLoginWeChatView::DkLoginWeChatView(QWidget* parent)
    : IDkLoginContentTab(parent) {
    createWebView(LoginWeChat);
}

void DkLoginWeChatView::activate() {
    startLogin(QStringLiteral("wechat"));
}

void DkLoginWeChatView::deactivate() {
    IDkLoginContentTab::deactivate();
}

void DkLoginWeChatView::notifyMoveOrResizeStarted() {
    IDkLoginContentTab::notifyMoveOrResizeStarted();
}
