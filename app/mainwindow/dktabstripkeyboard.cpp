#include "dktabstripkeyboard.h"

#include "dkdisplayscale.h"
#include "dkmultinavigation.h"
#include "dkmultiwindowsmanager.h"
#include "dknavigationitem.h"
#include "idktabwindow.h"

#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>

DkTabStripKeyboard::DkTabStripKeyboard(DkMultiNavigation* strip)
    : QObject(strip)
    , m_strip(strip) {
    strip->setFocusPolicy(Qt::TabFocus);
    m_mark = new QFrame(strip);
    m_mark->setObjectName(QStringLiteral("DkTabFocusMark"));
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark->setStyleSheet(QStringLiteral("#DkTabFocusMark { border: %1px solid #3D7EFF; border-radius: %2px;"
                                         " background: transparent; }")
                              .arg(qRound(DkAllCommon::dpiScaled(2)))
                              .arg(qRound(DkAllCommon::dpiScaled(3))));
    m_mark->hide();
    strip->installEventFilter(this);
}

int DkTabStripKeyboard::focusedIndex() const {
    return m_mark->isVisible() ? m_index : -1;
}

bool DkTabStripKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_strip)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Drawn when the keyboard brought the focus, not when the window or a click did.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
            markAt(currentIndex());
        else if (reason == Qt::ActiveWindowFocusReason)
            QMetaObject::invokeMethod(this, &DkTabStripKeyboard::passOnWindowFocus, Qt::QueuedConnection);
        break;
    }
    case QEvent::FocusOut:
        m_mark->hide();
        break;
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        // Tabs came or went, or moved: the mark follows its tab (or the current one, for a first tab).
        if (m_mark->isVisible())
            markAt(m_index);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return handleKey(key->key());
        break;
    }
    default:
        break;
    }
    return false;
}

bool DkTabStripKeyboard::handleKey(int key) {
    const int count = m_strip->count();
    if (count == 0)
        return false;
    const bool walking =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
    if (walking && !m_mark->isVisible()) {
        markAt(currentIndex()); // the first key shows where the keyboard is
        return true;
    }
    if (!m_mark->isVisible())
        return false;
    switch (key) {
    case Qt::Key_Left:
        markAt(m_index - 1);
        return true;
    case Qt::Key_Right:
        markAt(m_index + 1);
        return true;
    case Qt::Key_Home:
        markAt(0);
        return true;
    case Qt::Key_End:
        markAt(count - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (IDkTabWindow* tab = m_strip->tabAt(m_index)) {
            DkMultiWindowsManager::instance()->activateTab(tab);
            m_strip->setFocus(Qt::TabFocusReason); // the keyboard stays in the strip
        }
        return true;
    case Qt::Key_Delete:
        if (DkNavigationItem* item = m_strip->itemAt(m_index); item && item->isClosable() && item->tab()) {
            DkMultiWindowsManager::instance()->closeTab(item->tab());
            m_strip->setFocus(Qt::TabFocusReason);
            markAt(m_index);
        }
        return true;
    default:
        return false;
    }
}

void DkTabStripKeyboard::passOnWindowFocus() {
    // The strip is first in the window's focus chain; the page, not the strip, should have the
    // keyboard when the window comes to the front, as before the strip took the focus at all.
    if (!m_strip->hasFocus())
        return;
    for (QWidget* next = m_strip->nextInFocusChain(); next && next != m_strip;
         next = next->nextInFocusChain()) {
        if (next->window() == m_strip->window() && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) && !m_strip->isAncestorOf(next)) {
            next->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

int DkTabStripKeyboard::currentIndex() const {
    for (int i = 0; i < m_strip->count(); ++i) {
        if (m_strip->itemAt(i)->isSelected())
            return i;
    }
    return 0;
}

void DkTabStripKeyboard::markAt(int index) {
    const int count = m_strip->count();
    if (count == 0) {
        m_index = -1;
        m_mark->hide();
        return;
    }
    m_index = qBound(0, index, count - 1);
    const int inset = qRound(DkAllCommon::dpiScaled(1));
    m_mark->setGeometry(m_strip->itemAt(m_index)->geometry().adjusted(inset, inset, -inset, -inset));
    m_mark->show();
    m_mark->raise();
}
