#include "dkpopupbrowser.h"

#include "icefzebcloud.h"

#include <QString>
#include <QWidget>

void closeUnshownBrowser(DkCef::ICefZEBCloud* cloud) {
    auto* sink = new QWidget;
    sink->setAttribute(Qt::WA_DontShowOnScreen);
    cloud->setWindowInfo(QSize(1, 1), sink->winId());
    cloud->loadUrl(QStringLiteral("about:blank"));
    sink->deleteLater();
}

void discardPopupBrowser(DkCef::ICefZEBCloud* cloud) {
    if (!cloud)
        return;
    closeUnshownBrowser(cloud);
    delete cloud;
}
