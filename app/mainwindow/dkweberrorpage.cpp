#include "dkweberrorpage.h"

#include <QPainter>

DkWebErrorPage::DkWebErrorPage(QWidget* parent)
    : DkErrorPage(parent, {QSize(175, 158), 26, 38, Qt::AlignCenter}) {}

void DkWebErrorPage::paintEvent(QPaintEvent*) {
    // The page lies over the failed browser, which must not show through.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
