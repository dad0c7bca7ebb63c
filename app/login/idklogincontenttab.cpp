#include "idklogincontenttab.h"

#include "dkloginwebview.h"
#include "dkusagereports.h"

#include <QVBoxLayout>

IDkLoginContentTab::IDkLoginContentTab(QWidget* parent)
    : QWidget(parent) {}

DkLoginWebView* IDkLoginContentTab::createWebView(int loginType) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new DkLoginWebView(this, loginType);
    layout->addWidget(m_webView);
    return m_webView;
}

void IDkLoginContentTab::startLogin(const QString& label) {
    m_webView->start();
    DkAllCommon::reportLoginShow(label);
}

void IDkLoginContentTab::deactivate() {
    m_webView->stop();
}

void IDkLoginContentTab::notifyMoveOrResizeStarted() {
    m_webView->notifyMoveOrResizeStarted();
}
