#include "dklogintypeaccess.h"

#include "dkaccessibletab.h"
#include "dkdisplayscale.h"
#include "dklogintypeitem.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>

namespace {

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (className == QLatin1String("DkLoginTypeItem"))
        return new DkAccessibleTab<DkLoginTypeItem>(static_cast<DkLoginTypeItem*>(object));
    return nullptr;
}

bool byKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
}

} // namespace

DkLoginTypeAccess::DkLoginTypeAccess(QWidget* bar, const QList<DkLoginTypeItem*>& items)
    : QObject(bar)
    , m_items(items) {
    static const bool installed = [] {
        QAccessible::installFactory(&interfaceFor);
        return true;
    }();
    (void)installed;
    m_mark = new QFrame(bar);
    m_mark->setObjectName(QStringLiteral("DkLoginTypeFocusMark"));
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark->setStyleSheet(
        QStringLiteral("#DkLoginTypeFocusMark { border: %1px solid #3D7EFF; background: transparent; }")
            .arg(qRound(DkAllCommon::dpiScaled(2))));
    m_mark->hide();
    for (DkLoginTypeItem* item : m_items) {
        item->setFocusPolicy(Qt::TabFocus);
        item->installEventFilter(this);
    }
}

bool DkLoginTypeAccess::eventFilter(QObject* watched, QEvent* event) {
    auto* item = qobject_cast<DkLoginTypeItem*>(watched);
    const int index = m_items.indexOf(item);
    if (index < 0)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (byKeyboard(reason))
            markOn(item);
        else if (reason == Qt::ActiveWindowFocusReason)
            QMetaObject::invokeMethod(
                this, [this, item] { passOnWindowFocus(item); }, Qt::QueuedConnection);
        break;
    }
    case QEvent::FocusOut:
        m_mark->hide();
        break;
    case QEvent::Resize:
    case QEvent::Move:
        if (m_mark->isVisible() && item->hasFocus())
            markOn(item);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            break;
        switch (key->key()) {
        case Qt::Key_Left:
            choose(index - 1);
            return true;
        case Qt::Key_Right:
            choose(index + 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            choose(index);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void DkLoginTypeAccess::choose(int index) {
    DkLoginTypeItem* item = m_items.value(qBound(0, index, int(m_items.size()) - 1));
    if (!item)
        return;
    item->setFocus(Qt::OtherFocusReason);
    markOn(item);
    emit item->trigger(); // as a click does
}

void DkLoginTypeAccess::markOn(QWidget* item) {
    m_mark->setGeometry(item->geometry());
    m_mark->show();
    m_mark->raise();
}

void DkLoginTypeAccess::passOnWindowFocus(QWidget* item) {
    // The types come first in the window's focus chain; the page, not a type, should have the
    // keyboard when the window comes to the front, as before the types took the focus at all.
    if (!item->hasFocus())
        return;
    for (QWidget* next = item->nextInFocusChain(); next && next != item; next = next->nextInFocusChain()) {
        if (next->window() == item->window() && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) && !m_items.contains(qobject_cast<DkLoginTypeItem*>(next))) {
            next->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}
