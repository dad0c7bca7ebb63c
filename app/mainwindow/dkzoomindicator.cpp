#include "dkzoomindicator.h"

#include "dkdisplayscale.h"

using DkAllCommon::dpiScaled;

namespace {

constexpr int ShownMs = 1500;

} // namespace

DkZoomIndicator::DkZoomIndicator(QWidget* tab)
    : QLabel(tab) {
    setObjectName(QStringLiteral("DkZoomIndicator"));
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("#DkZoomIndicator { background: rgba(51, 51, 51, 230); color: white;"
                                 " border-radius: %1px; font-family:'Microsoft YaHei'; font-size: %2px; }")
                      .arg(qRound(dpiScaled(4)))
                      .arg(qRound(dpiScaled(14))));
    setAccessibleName(tr("缩放"));
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(ShownMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void DkZoomIndicator::showLevel(int percent) {
    setText(QStringLiteral("%1 %").arg(percent));
    const QSize size(qRound(dpiScaled(72)), qRound(dpiScaled(32)));
    const int margin = qRound(dpiScaled(12));
    QWidget* tab = parentWidget();
    // Below the find bar when it is open.
    const QWidget* bar = tab->findChild<QWidget*>(QStringLiteral("DkFindBar"), Qt::FindDirectChildrenOnly);
    const int top = bar && bar->isVisible() ? bar->geometry().bottom() + 1 : 0;
    setGeometry(tab->width() - size.width() - margin, top + margin, size.width(), size.height());
    show();
    raise();
    m_hideTimer.start();
}
