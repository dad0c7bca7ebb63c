#include "dklogincontenttab.h"

#include "dkdisplayscale.h"
#include "dkloginrules.h"
#include "dklogintype.h"
#include "dkloginwebview.h"
#include "dkusagereports.h"

#include <QVBoxLayout>
#include <QtMath>

DkLoginContentTab::DkLoginContentTab(QWidget* parent, int loginType)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new DkLoginWebView(this, loginType);
    layout->addWidget(m_webView);
    widenQQPage(100);
}

// The QQ page's view is wider than the stack that holds it.
void DkLoginContentTab::widenQQPage(int percent) {
    if (m_webView->loginType() != LoginQQ)
        return;
    const int stackWidth = parentWidget() ? parentWidget()->minimumWidth() : 0;
    m_webView->setMinimumWidth(stackWidth + qCeil(DkAllCommon::dpiScaled(20) * percent / 100));
}

void DkLoginContentTab::zoomTo(int percent) {
    widenQQPage(percent);
    m_webView->setZoomPercent(percent);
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
