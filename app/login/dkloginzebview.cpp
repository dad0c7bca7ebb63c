#include "dkloginzebview.h"

#include "dklogintype.h"

DkLoginZebView::DkLoginZebView(QWidget* parent)
    : IDkLoginContentTab(parent) {
    createWebView(LoginZeb);
}

void DkLoginZebView::activate() {
    startLogin(QStringLiteral("phone(email)"));
}

void DkLoginZebView::deactivate() {
    IDkLoginContentTab::deactivate();
}

void DkLoginZebView::notifyMoveOrResizeStarted() {
    IDkLoginContentTab::notifyMoveOrResizeStarted();
}
