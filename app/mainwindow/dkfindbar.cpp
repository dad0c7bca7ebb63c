#include "dkfindbar.h"

#include "dkdisplayscale.h"
#include "icefzebcloud.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using DkAllCommon::dpiScaled;

namespace {

QToolButton* makeButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

DkFindBar::DkFindBar(DkCef::ICefZEBCloud* cloud, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud) {
    setObjectName(QStringLiteral("DkFindBar"));
    setAccessibleName(tr("查找"));
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(
        QStringLiteral("#DkFindBar { background: #F5F5F5; border-bottom: %1px solid #DCDCDC; }"
                       "QLineEdit { border: 1px solid #DCDCDC; border-radius: 2px; padding: 2px 6px;"
                       " background: white; font-size: %2px; }"
                       "QLabel { color: #969696; font-size: %2px; }"
                       "QToolButton { font-size: %2px; min-width: %3px; }")
            .arg(qRound(dpiScaled(1)))
            .arg(qRound(dpiScaled(13)))
            .arg(qRound(dpiScaled(24))));

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(tr("在页面中查找"));
    m_field->setAccessibleName(tr("查找内容"));
    m_field->setFixedWidth(qRound(dpiScaled(240)));
    m_field->installEventFilter(this);
    m_matches = new QLabel(this);
    m_matches->setMinimumWidth(qRound(dpiScaled(56)));
    m_matches->setAlignment(Qt::AlignCenter);
    m_previous = makeButton(QStringLiteral("\u2191"), tr("上一个"), this);
    m_next = makeButton(QStringLiteral("\u2193"), tr("下一个"), this);
    m_close = makeButton(QStringLiteral("\u2715"), tr("关闭查找"), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(qRound(dpiScaled(8)), qRound(dpiScaled(4)), qRound(dpiScaled(8)),
                               qRound(dpiScaled(4)));
    layout->setSpacing(qRound(dpiScaled(4)));
    layout->addStretch(1);
    layout->addWidget(m_field);
    layout->addWidget(m_matches);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

    connect(m_field, &QLineEdit::textEdited, this, [this] { search(true); });
    connect(m_previous, &QToolButton::clicked, this, [this] { search(false); });
    connect(m_next, &QToolButton::clicked, this, [this] { search(true); });
    connect(m_close, &QToolButton::clicked, this, &DkFindBar::close);
    hide();
}

void DkFindBar::open() {
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    m_searched.clear();
    if (!m_field->text().isEmpty())
        search(true);
}

void DkFindBar::close() {
    if (!isVisible())
        return;
    hide();
    m_searched.clear();
    m_matches->clear();
    if (m_cloud) {
        m_cloud->stopFinding();
        m_cloud->setFocus();
    }
}

QString DkFindBar::text() const {
    return m_field->text();
}

QString DkFindBar::matchesText() const {
    return m_matches->text();
}

void DkFindBar::search(bool forward) {
    const QString text = m_field->text();
    if (text.isEmpty()) {
        m_searched.clear();
        m_matches->clear();
        if (m_cloud)
            m_cloud->stopFinding();
        return;
    }
    const bool findNext = text == m_searched;
    m_searched = text;
    if (m_cloud)
        m_cloud->find(text, forward, findNext);
}

void DkFindBar::receFindResult(int count, int activeMatch) {
    if (!isVisible() || m_searched.isEmpty())
        return; // the answer to a search that was ended meanwhile
    m_matches->setText(QStringLiteral("%1 / %2").arg(count > 0 ? activeMatch : 0).arg(count));
    m_field->setStyleSheet(count > 0 ? QString() : QStringLiteral("background: #FDECEC;"));
}

bool DkFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            search(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
