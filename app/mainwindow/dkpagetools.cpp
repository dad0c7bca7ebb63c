#include "dkpagetools.h"

#include "dkfindbar.h"
#include "dklog.h"
#include "dklumowebview.h"
#include "dkpdffilename.h"
#include "dkpreferences.h"
#include "dkwebviewrules.h"
#include "dkzoomindicator.h"
#include "dkzoomlevels.h"
#include "icefzebcloud.h"
#include "idktabwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int WheelNotch = 120;

} // namespace

DkPageTools::DkPageTools(QWidget* tab, IDkTabWindow* window, QVBoxLayout* layout, DkLumoWebview* webview)
    : QObject(tab)
    , m_tab(tab)
    , m_window(window)
    , m_webview(webview)
    , m_kind(window->kind())
    , m_zoomPercent(DkZoomLevels::fromPreference(
          DkAllCommon::getPreference(DkZoomLevels::preferenceKey(m_kind).constData(), ""))) {
    DkCef::ICefZEBCloud* cloud = webview->cloud();
    m_findBar = new DkFindBar(cloud, tab);
    layout->insertWidget(0, m_findBar);
    m_zoomIndicator = new DkZoomIndicator(tab);
    if (cloud) {
        cloud->connectReceiver(m_findBar);
        cloud->connectReceiver(this);
        cloud->setContextMenu(canPrint() ? DkCef::ICefZEBCloud::ContextMenuDocument
                                         : DkCef::ICefZEBCloud::ContextMenuPage);
    }

    auto* find = new QShortcut(QKeySequence::Find, tab);
    connect(find, &QShortcut::activated, m_findBar, &DkFindBar::open);
    addShortcut(QKeySequence::ZoomIn, &DkPageTools::zoomIn);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &DkPageTools::zoomIn);
    addShortcut(QKeySequence::ZoomOut, &DkPageTools::zoomOut);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), &DkPageTools::resetZoom);
    if (canPrint())
        addShortcut(QKeySequence::Print, &DkPageTools::print);
    qApp->installEventFilter(this);
}

void DkPageTools::addShortcut(const QKeySequence& keys, void (DkPageTools::*action)()) {
    auto* shortcut = new QShortcut(keys, m_tab);
    connect(shortcut, &QShortcut::activated, this, action);
}

void DkPageTools::zoomIn() {
    setZoom(DkZoomLevels::zoomIn(m_zoomPercent));
}

void DkPageTools::zoomOut() {
    setZoom(DkZoomLevels::zoomOut(m_zoomPercent));
}

void DkPageTools::resetZoom() {
    setZoom(DkZoomLevels::Default);
}

void DkPageTools::setZoom(int percent) {
    m_zoomPercent = percent;
    if (DkCef::ICefZEBCloud* cloud = m_webview->cloud())
        cloud->setZoomPercent(percent);
    DkAllCommon::setPreference(DkZoomLevels::preferenceKey(m_kind).constData(),
                               QByteArray::number(percent).constData());
    m_zoomIndicator->showLevel(percent);
}

bool DkPageTools::canPrint() const {
    return m_window->mode() == DkWebviewRules::DocumentTabMode;
}

void DkPageTools::print() {
    DkCef::ICefZEBCloud* cloud = m_webview->cloud();
    if (cloud && canPrint())
        cloud->print();
}

void DkPageTools::saveAsPdf() {
    if (!canPrint())
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder); // as browsers do: the dialog would fall back to another folder
    const QString proposed = QDir(folder).filePath(DkPdfFileName::forTitle(m_window->title()));
    const QString path =
        QFileDialog::getSaveFileName(m_tab->window(), tr("另存为 PDF"), proposed, tr("PDF 文件 (*.pdf)"));
    if (!path.isEmpty())
        savePdfTo(path);
}

void DkPageTools::savePdfTo(const QString& path) {
    DkCef::ICefZEBCloud* cloud = m_webview->cloud();
    if (!cloud) {
        emit sendPdfSaved(path, false);
        return;
    }
    cloud->printToPdf(path);
}

void DkPageTools::recePdfPrintFinished(const QString& path, bool ok) {
    emit sendPdfSaved(path, ok);
    if (ok)
        return;
    DkAllCommon::writeLog(QStringLiteral("saving the page as PDF failed"));
    warn(tr("另存为 PDF"), tr("无法保存 PDF 文件。"));
}

void DkPageTools::saveImage(const QString& url) {
    DkCef::ICefZEBCloud* cloud = m_webview->cloud();
    if (!cloud)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    const QString proposed = QDir(folder).filePath(DkPdfFileName::forImageUrl(QUrl(url)));
    const QString path = QFileDialog::getSaveFileName(m_tab->window(), tr("图片另存为"), proposed);
    if (!path.isEmpty())
        cloud->downloadTo(url, path);
}

void DkPageTools::receDownloadToFinished(const QString& path, bool ok) {
    emit sendImageSaved(path, ok);
    if (ok)
        return;
    DkAllCommon::writeLog(QStringLiteral("saving an image of the page failed"));
    warn(tr("图片另存为"), tr("无法保存图片。"));
}

void DkPageTools::warn(const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, m_tab->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void DkPageTools::receBrowserLoadEnd() {
    if (DkCef::ICefZEBCloud* cloud = m_webview->cloud())
        cloud->setZoomPercent(m_zoomPercent);
}

bool DkPageTools::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!(wheel->modifiers() & Qt::ControlModifier) || !widget || !m_tab->isAncestorOf(widget))
        return false;
    m_wheelDelta += wheel->angleDelta().y();
    while (m_wheelDelta >= WheelNotch) {
        m_wheelDelta -= WheelNotch;
        zoomIn();
    }
    while (m_wheelDelta <= -WheelNotch) {
        m_wheelDelta += WheelNotch;
        zoomOut();
    }
    return true; // the page neither scrolls nor zooms by itself
}
