#include "dkpagetools.h"

#include "dkfindbar.h"
#include "dklumowebview.h"
#include "dkpreferences.h"
#include "dkzoomindicator.h"
#include "dkzoomlevels.h"
#include "icefzebcloud.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int WheelNotch = 120;

} // namespace

DkPageTools::DkPageTools(QWidget* tab, QVBoxLayout* layout, DkLumoWebview* webview, DkTabKind kind)
    : QObject(tab)
    , m_tab(tab)
    , m_webview(webview)
    , m_kind(kind)
    , m_zoomPercent(DkZoomLevels::fromPreference(
          DkAllCommon::getPreference(DkZoomLevels::preferenceKey(kind).constData(), ""))) {
    DkCef::ICefZEBCloud* cloud = webview->cloud();
    m_findBar = new DkFindBar(cloud, tab);
    layout->insertWidget(0, m_findBar);
    m_zoomIndicator = new DkZoomIndicator(tab);
    if (cloud) {
        cloud->connectReceiver(m_findBar);
        cloud->connectReceiver(this);
    }

    auto* find = new QShortcut(QKeySequence::Find, tab);
    connect(find, &QShortcut::activated, m_findBar, &DkFindBar::open);
    addShortcut(QKeySequence::ZoomIn, &DkPageTools::zoomIn);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &DkPageTools::zoomIn);
    addShortcut(QKeySequence::ZoomOut, &DkPageTools::zoomOut);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), &DkPageTools::resetZoom);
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
