#include "dklumocirclewait.h"

#include "dkdisplayscale.h"
#include "dkimages.h"
#include "dkmovielabel.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QVBoxLayout>

DkLumoCircleWait::DkLumoCircleWait(QWidget* parent)
    : QWidget(parent) {
    // It paints all of itself: what lies below is not painted (and presented) with it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    // The page's browser lies below: the turning circle presents its own small window only.
    m_label = new DkMovieLabel(Qt::white);
    m_label->setFixedSize(DkAllCommon::dpiScaled(68, 68));
    m_label->setAlignment(Qt::AlignCenter);
    m_movie =
        new QMovie(DkAllCommon::getOuterImagePath(QStringLiteral("dk_loading_new.gif")), QByteArray(), this);
    m_label->setMovie(m_movie);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
}

DkLumoCircleWait::~DkLumoCircleWait() {
    m_movie->stop();
}

void DkLumoCircleWait::start() {
    m_movie->start();
}

void DkLumoCircleWait::stop() {
    m_movie->stop();
}

bool DkLumoCircleWait::isRunning() const {
    return m_movie->state() == QMovie::Running;
}

void DkLumoCircleWait::paintEvent(QPaintEvent*) {
    // Opaque, so the page below does not show through while it loads.
    QPainter painter(this);
    painter.fillRect(contentsRect(), Qt::white);
}
