#include "dkpopupwebdialog.h"

#include "dkcefloader.h"
#include "dkcoreloader.h"
#include "dkdisplayscale.h"
#include "dkhttpurl.h"
#include "dkimages.h"
#include "dklog.h"
#include "dkshadowborder.h"
#include "icef.h"
#include "icefzebcloud.h"
#include "idkcoreserver.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QtConcurrent>

using DkAllCommon::dpiScaled;

DkPopupWebDialog::DkPopupWebDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);

    DkCefLoader::instance().init();
    if (DkCef::ICef* cef = DkCefLoader::instance().cef())
        m_cloud = cef->createBrowser();
    if (m_cloud)
        m_cloud->connectReceiver(this);

    m_shadow = new DkShadowBorder(this);

    m_closeButton = new QPushButton(this);
    m_closeButton->setFixedSize(dpiScaled(26, 26));
    m_closeButton->setStyleSheet(QStringLiteral(
        "QPushButton{background: #FFF; border: 0;  }\t\t\t\t\t\t\t\t\t  QPushButton:hover{ background: "
        "#FAFCFF; "
        "border: 0; }\t\t\t\t\t\t\t\t\t  QPushButton:pressed{ background: #F7F9FC; border: 0; }"));
    m_closeButton->setIconSize(dpiScaled(26, 26));
    m_closeButton->setIcon(DkAllCommon::imageIcon(QStringLiteral("tab_close")));
    connect(m_closeButton, &QPushButton::clicked, this, &DkPopupWebDialog::receCloseWindow);

    hide();
}

DkPopupWebDialog::~DkPopupWebDialog() = default;

int DkPopupWebDialog::execUrl(const QString& url) {
    m_closeButton->move(static_cast<int>(width() - m_closeButton->width() - dpiScaled(5.0)),
                        static_cast<int>(dpiScaled(4.0)));
    m_closeButton->raise();
    if (!m_browserCreated && m_cloud) {
        m_cloud->setWindowInfo(size(), winId());
        m_browserCreated = true;
    }
    if (m_cloud)
        m_cloud->loadUrl(url);
    return QDialog::exec();
}

bool DkPopupWebDialog::closeButtonShown() const {
    return !m_closeButton->isHidden();
}

void DkPopupWebDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_browserCreated && m_cloud)
        m_cloud->resize(event->size().width(), event->size().height());
}

void DkPopupWebDialog::receCloseWindow() {
    accept();
}

void DkPopupWebDialog::receBrowserLoadEnd() {
    m_closeButton->setVisible(m_loadError);
    if (m_loadError)
        m_closeButton->raise();
}

void DkPopupWebDialog::receBrowserLoadError(int, const QString&) {
    m_loadError = true;
}

void DkPopupWebDialog::receOpenWebPayment(const QString& url) {
    // Only a web page may go to the desktop's browser: another scheme would have the desktop
    // run whatever handles it.
    if (!DkAllCommon::isHttpUrl(url)) {
        DkAllCommon::writeLog(QStringLiteral("receOpenWebPayment: refused a URL that is not http(s)"));
        return;
    }
    // authorizedUrl waits for the service; the dialog may be gone before it answers, so the
    // task holds nothing of it.
    (void)QtConcurrent::run([url] {
        QString out;
        if (DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer())
            core->authorizedUrl(url, out);
        if (out.isEmpty() || !DkAllCommon::isHttpUrl(out))
            out = url;
        QDesktopServices::openUrl(QUrl(out));
    });
}
