#include "dkpagetools.h"

#include "dkfindbar.h"
#include "dklumowebview.h"
#include "icefzebcloud.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

DkPageTools::DkPageTools(QWidget* tab, QVBoxLayout* layout, DkLumoWebview* webview, DkTabKind kind)
    : QObject(tab)
    , m_tab(tab)
    , m_webview(webview)
    , m_kind(kind) {
    DkCef::ICefZEBCloud* cloud = webview->cloud();
    m_findBar = new DkFindBar(cloud, tab);
    layout->insertWidget(0, m_findBar);
    if (cloud)
        cloud->connectReceiver(m_findBar);

    auto* find = new QShortcut(QKeySequence::Find, tab);
    connect(find, &QShortcut::activated, m_findBar, &DkFindBar::open);
}
