#include "dkshadowborderbase.h"

#include "dkcompositing.h"
#include "dkframerules.h"
#include "dksystemmoveresize.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

// Opaque greys from the outline outwards: the shadow's look without blending.
const QColor s_flatShades[DkShadowBorderBase::FlatWidth] = {
    QColor(145, 150, 167), QColor(0xC4, 0xC8, 0xD0), QColor(0xD4, 0xD7, 0xDE), QColor(0xE4, 0xE6, 0xEB)};

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Pixels of such a window are 0xAARRGGBB (0x00RRGGBB without alpha), as the X server draws them.
bool hasEightBitChannels(const QWindow* window) {
    const QSurfaceFormat format = window ? window->format() : QSurfaceFormat();
    return format.redBufferSize() == 8 && format.greenBufferSize() == 8 && format.blueBufferSize() == 8;
}

} // namespace

DkShadowBorderBase::DkShadowBorderBase(QWidget* target, int margin)
    : QWidget(target, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_target(target)
    , m_margin(margin) {
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    // Showing the shadow must not take the activation away from the window it surrounds.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    if (m_target)
        m_target->installEventFilter(this);
    // syncGeometry() is left to the derived constructors: it asks hidesWhenMaximized().
}

DkShadowBorderBase::~DkShadowBorderBase() {
    if (m_target)
        m_target->removeEventFilter(this);
}

void DkShadowBorderBase::setResizable(bool resizable) {
    m_resizable = resizable;
    if (!resizable) {
        m_hoverCommand = 0;
        unsetCursor();
    }
}

void DkShadowBorderBase::syncGeometry() {
    if (!m_target)
        return;
    const Qt::WindowStates state = m_target->windowState();
    if ((hidesWhenMaximized() && (state & Qt::WindowMaximized)) || (state & Qt::WindowMinimized) ||
        (state & Qt::WindowFullScreen)) {
        hide();
        return;
    }
    if (!m_target->isVisible())
        return;
    setGeometry(DkFrameRules::borderGeometry(m_target->geometry(), m_margin));
    // Not isHidden(): showing the target clears the hidden flag of its native children
    // without showing them.
    if (!isVisible())
        show();
}

bool DkShadowBorderBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            syncGeometry();
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DkShadowBorderBase::mouseMoveEvent(QMouseEvent* event) {
    if (m_resizable) {
        m_hoverCommand = DkFrameRules::resizeCommandAt(size(), m_margin, event->position().toPoint());
        setCursor(DkFrameRules::cursorForCommand(m_hoverCommand));
    }
    onMouseMoved();
    QWidget::mouseMoveEvent(event);
}

void DkShadowBorderBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_target && m_hoverCommand != 0) {
        m_pressedCommand = m_hoverCommand;
        QWindow* window = m_target->window()->windowHandle();
        // The window manager runs the resize; it takes over the pointer from here on.
        const Qt::Edges edges = DkFrameRules::edgesForCommand(m_pressedCommand);
        if (!DkSystemMoveResize::startResize(window, edges, this, *event))
            qDebug() << "shadow border: the window system did not start a resize";
    }
    QWidget::mousePressEvent(event);
}

void DkShadowBorderBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressedCommand = 0;
    QWidget::mouseReleaseEvent(event);
}

void DkShadowBorderBase::resizeEvent(QResizeEvent* event) {
    updateMask();
    QWidget::resizeEvent(event);
}

// The outline lies on the target's first row and column, as the zones do; the hole in the
// mask starts one pixel further in.
void DkShadowBorderBase::updateMask() {
    // The thin frame: its rings run from the target's first column and row outwards, and
    // from just outside its last ones (QPainter strokes a rectangle one pixel larger).
    const QRect outer = m_translucent
                            ? rect()
                            : rect().adjusted(m_margin - (FlatWidth - 1), m_margin - (FlatWidth - 1),
                                              -(m_margin - FlatWidth), -(m_margin - FlatWidth));
    const QRect inner = rect().adjusted(m_margin + 1, m_margin + 1, -m_margin, -m_margin);
    setMask(QRegion(outer).subtracted(QRegion(inner)));
}

void DkShadowBorderBase::showEvent(QShowEvent* event) {
    const bool translucent = DkCompositing::isActive();
    if (translucent != m_translucent) {
        m_translucent = translucent;
        updateMask();
    }
    // The flat frame goes on the screen without the backing store where the X server draws it.
    setAttribute(Qt::WA_PaintOnScreen,
                 !m_translucent && x11Connection() && hasEightBitChannels(windowHandle()));
    QWidget::showEvent(event);
}

QPen DkShadowBorderBase::layerPen(const QColor& colour, qreal width) {
    return QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
}

void DkShadowBorderBase::paintEvent(QPaintEvent*) {
    if (!isEnabled() || !m_target)
        return;
    // On screen, a widget painted on screen has no paint engine; render() and grab() give it one.
    const bool onScreen = testAttribute(Qt::WA_PaintOnScreen) && !sharedPainter() && !redirected(nullptr);
    if (onScreen) {
        if (!paintFlatByServer())
            qDebug() << "shadow border: the X server did not draw the frame";
        return;
    }
    QPainter painter(this);
    if (m_translucent)
        paintShadow(painter, m_target->width(), m_target->height());
    else
        paintFlat(painter);
}

void DkShadowBorderBase::paintFlat(QPainter& painter) {
    const QRect target(m_margin, m_margin, width() - 2 * m_margin, height() - 2 * m_margin);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < FlatWidth; ++i) {
        painter.setPen(QPen(s_flatShades[i], 0)); // one device pixel wide
        painter.drawRect(target.adjusted(-i, -i, i, i));
    }
}

// The same outlines as paintFlat(): an X rectangle of width w covers w + 1 columns, as
// QPainter's stroke of a rectangle does.
bool DkShadowBorderBase::paintFlatByServer() {
    xcb_connection_t* connection = x11Connection();
    const WId window = internalWinId();
    if (!connection || !window)
        return false;
    const uint32_t opaque = windowHandle()->format().alphaBufferSize() > 0 ? 0xFF000000u : 0u;
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, xcb_window_t(window), 0, nullptr);
    const int w = width() - 2 * m_margin;
    const int h = height() - 2 * m_margin;
    for (int i = 0; i < FlatWidth; ++i) {
        const uint32_t pixel = opaque | (s_flatShades[i].rgb() & 0xFFFFFFu);
        xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t ring{int16_t(m_margin - i), int16_t(m_margin - i), uint16_t(w + 2 * i),
                                   uint16_t(h + 2 * i)};
        xcb_poly_rectangle(connection, xcb_window_t(window), gc, 1, &ring);
    }
    xcb_free_gc(connection, gc);
    xcb_flush(connection);
    return true;
}
