#include "dkcirclewait.h"

#include "dkdisplayscale.h"
#include "dkimages.h"
#include "dkmovielabel.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QVBoxLayout>

DkCircleWait::Look DkCircleWait::tabLook() {
    return {QSize(68, 68), false};
}

DkCircleWait::Look DkCircleWait::loginLook() {
    return {QSize(64, 64), true};
}

DkCircleWait::DkCircleWait(QWidget* parent, const Look& look)
    : QWidget(parent)
    , m_look(look) {
    // Opaque: it paints all of itself white, so nothing below it (the page's browser) is
    // painted and presented again when the circle turns.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_layout = new QVBoxLayout(this);
    m_movie =
        new QMovie(DkAllCommon::getOuterImagePath(QStringLiteral("dk_loading_new.gif")), QByteArray(), this);
}

DkCircleWait::~DkCircleWait() {
    m_movie->stop();
}

// The circle is made at the first start: a cover that never shows gets no window for it.
void DkCircleWait::start() {
    if (!m_label) {
        // The page's browser lies below: the turning circle presents its own small window only.
        m_label = new DkMovieLabel(Qt::white, this);
        m_label->setFixedSize(DkAllCommon::dpiScaled(m_look.circle.width(), m_look.circle.height()));
        if (m_look.scaledCircle)
            m_label->setScaledContents(true);
        else
            m_label->setAlignment(Qt::AlignCenter);
        m_label->setMovie(m_movie);
        m_layout->addWidget(m_label, 0, Qt::AlignCenter);
        m_label->show();
    }
    m_movie->start();
}

void DkCircleWait::stop() {
    m_movie->stop();
}

bool DkCircleWait::isRunning() const {
    return m_movie->state() == QMovie::Running;
}

void DkCircleWait::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
