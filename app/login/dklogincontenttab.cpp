#include "dklogincontenttab.h"

#include "dkdisplayscale.h"
#include "dkloginrules.h"
#include "dklogintype.h"
#include "dkloginwebview.h"
#include "dkusagereports.h"

#include <QVBoxLayout>

DkLoginContentTab::DkLoginContentTab(QWidget* parent, int loginType)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new DkLoginWebView(this, loginType);
    layout->addWidget(m_webView);
    // The QQ page's view is wider than the stack that holds it.
    if (loginType == LoginQQ) {
        const int parentWidth = parent ? parent->width() : 0;
        m_webView->setMinimumWidth(parentWidth + static_cast<int>(DkAllCommon::dpiScaled(20)));
    }
}

void DkLoginContentTab::activate() {
    m_webView->start();
    DkAllCommon::reportLoginShow(DkLoginRules::showEventLabel(m_webView->loginType()));
}

void DkLoginContentTab::deactivate() {
    m_webView->stop();
}

void DkLoginContentTab::notifyMoveOrResizeStarted() {
    m_webView->notifyMoveOrResizeStarted();
}
