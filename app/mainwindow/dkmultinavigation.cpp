#include "dkmultinavigation.h"

#include "dkaccessibleroles.h"
#include "dkaccountaccess.h"
#include "dkdisplayscale.h"
#include "dkhline.h"
#include "dkimages.h"
#include "dkmasklabel.h"
#include "dkmultinavigationrules.h"
#include "dkmultiwindowsmanager.h"
#include "dknavationmoveitem.h"
#include "dknavigationavatar.h"
#include "dknavigationitem.h"
#include "dktabkind.h"
#include "dktabshortcut.h"
#include "dktabstripdrag.h"
#include "dktabstripkeyboard.h"
#include "idktabwindow.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;

namespace {

int scaled(int value) {
    return int(dpiScaled(qreal(value)));
}

const QString kButtonRules = QStringLiteral("\t\t\tQPushButton:hover{ background: #E8EBEF; border: 0; }"
                                            "\t\t\tQPushButton:pressed{ background: #F7F9FC; border: 0; }");

} // namespace

int DkMultiNavigation::minTabWidth() {
    static const int width = scaled(76);
    return width;
}

int DkMultiNavigation::maxTabWidth() {
    static const int width = scaled(230);
    return width;
}

int DkMultiNavigation::homeTabWidth() {
    static const int width = scaled(148);
    return width;
}

DkMultiNavigation::DkMultiNavigation(QWidget* window, DkCore::IDkAccountService* account)
    : DkNavigationsBar(window) {
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(0xF5, 0xF5, 0xF5)));
    DkAccessibleRoles::install();
    createWindowButtons();
    QLayout* headColumn = buildHeadColumn();
    buildLayout(headColumn, buildButtonColumn());
    m_moveItem = new DkNavationMoveItem(this);
    m_moveItem->hide();
    m_drag = std::make_unique<DkTabStripDrag>(this);
    // A drag whose release went elsewhere ends at the next move without the button.
    setMouseTracking(true);
    connectControls();
    m_avatar = std::make_unique<DkNavigationAvatar>(account ? account : currentAccountService(), m_headLabel);
    // A window made after the user information arrived would otherwise wait for the next refresh.
    m_avatar->load();
}

DkMultiNavigation::~DkMultiNavigation() = default;

void DkMultiNavigation::createWindowButtons() {
    m_maximizeButton = new QPushButton(this);
    m_minimizeButton = new QPushButton(this);
    m_closeButton = new QPushButton(this);
    const QString zero = QString::number(dpiScaled(0));
    m_minimizeButton->setStyleSheet(
        QStringLiteral("QPushButton{ border: 0; margin-left: %1px; margin-right: %2px; }").arg(zero, zero) +
        kButtonRules);
    m_maximizeButton->setStyleSheet(
        QStringLiteral("QPushButton{ border: 0; margin-right: %1px; }").arg(zero) + kButtonRules);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton{ border: 0; margin-right: %1px; }").arg(zero) +
                                 kButtonRules);
    const QSize buttonSize = DkAllCommon::dpiScaled(36, 32);
    for (QPushButton* button : windowButtons()) {
        button->setFixedSize(buttonSize);
        button->setIconSize(DkAllCommon::dpiScaled(16, 16));
    }
    m_minimizeButton->setIcon(DkAllCommon::scalableImageIcon(QStringLiteral("minimize")));
    setMaximizeIcon(QStringLiteral("maximize"));
    m_closeButton->setIcon(DkAllCommon::scalableImageIcon(QStringLiteral("close")));
    setAccessibleName(tr("标签页"));
    m_minimizeButton->setAccessibleName(tr("最小化"));
    m_closeButton->setAccessibleName(tr("关闭"));
}

QLayout* DkMultiNavigation::buildHeadColumn() {
    auto* headColumn = new QVBoxLayout;
    headColumn->setContentsMargins(0, 0, 0, 0);
    m_headLabel = new DkMaskLabel(this);
    m_headLabel->setFixedSize(DkAllCommon::dpiScaled(28, 28));
    m_headLabel->setAccessibleName(tr("用户菜单"));
    auto* headLine = new DkHLine(0xDCDCDC);
    headLine->setFixedSize(DkAllCommon::dpiScaled(64, 1));
    headColumn->addStretch(1);
    headColumn->addWidget(m_headLabel, 1, Qt::AlignHCenter);
    headColumn->addStretch(1);
    headColumn->addWidget(headLine, 0, Qt::AlignBottom);

    qDebug() << "Supported formats:" << QImageReader::supportedImageFormats();
    const QPixmap photo(DkAllCommon::getImageResPath(QStringLiteral("default_photo")));
    m_headLabel->setPixmap(photo.scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return headColumn;
}

QLayout* DkMultiNavigation::buildButtonColumn() {
    auto* buttonColumn = new QVBoxLayout;
    auto* buttonRow = new QHBoxLayout;
    for (QPushButton* button : windowButtons())
        buttonRow->addWidget(button, 0, Qt::AlignVCenter);
    buttonColumn->addLayout(buttonRow, 1);
    auto* buttonLine = new DkHLine(0xDCDCDC);
    buttonLine->setFixedHeight(scaled(1));
    buttonColumn->addWidget(buttonLine, 0, Qt::AlignBottom);
    return buttonColumn;
}

void DkMultiNavigation::buildLayout(QLayout* headColumn, QLayout* buttonColumn) {
    m_fillerLine = new DkHLine(0xDCDCDC);
    m_fillerLine->setFixedHeight(scaled(1));
    m_mainLayout = new QHBoxLayout;
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addLayout(headColumn, 0);
    m_mainLayout->addWidget(m_fillerLine, 1, Qt::AlignBottom);
    m_mainLayout->addLayout(buttonColumn, 0);
    setLayout(m_mainLayout);
}

void DkMultiNavigation::connectControls() {
    for (QPushButton* button : windowButtons())
        connect(button, &QPushButton::clicked, this, &DkMultiNavigation::onClicked);
    connect(m_headLabel, &DkClickLabel::clicked, this, &DkMultiNavigation::sendHeadImageClick);
    installEventFilter(this);
    new DkTabStripKeyboard(this);
}

QList<QPushButton*> DkMultiNavigation::windowButtons() const {
    return {m_minimizeButton, m_maximizeButton, m_closeButton};
}

void DkMultiNavigation::setMaximizeIcon(const QString& name) {
    m_maximizeIconName = name;
    m_maximizeButton->setIcon(DkAllCommon::scalableImageIcon(name));
    m_maximizeButton->setAccessibleName(name == QLatin1String("normalize") ? tr("还原") : tr("最大化"));
}

void DkMultiNavigation::onWindowMaximized() {
    setMaximizeIcon(QStringLiteral("normalize"));
}

void DkMultiNavigation::onWindowRestored() {
    setMaximizeIcon(QStringLiteral("maximize"));
}

void DkMultiNavigation::onClicked() {
    QWidget* topLevel = window();
    if (!topLevel->isWindow())
        return;
    QObject* button = sender();
    if (button == m_minimizeButton) {
        minimizeWindow();
    } else if (button == m_maximizeButton) {
        if (isWindowMaximized())
            restoreWindow();
        else
            maximizeWindow();
    } else if (button == m_closeButton) {
        topLevel->close();
    }
}

bool DkMultiNavigation::canAddTab() const {
    const int buttons = m_minimizeButton->width() + m_maximizeButton->width() + m_closeButton->width();
    return DkNavigationRules::canAddTab(width(), m_headLabel->width(), buttons, homeTabWidth(), count(),
                                        minTabWidth());
}

void DkMultiNavigation::addItem(IDkTabWindow* tab) {
    auto* item = new DkNavigationItem(tab, true, this);
    item->setMinimumWidth(minTabWidth());
    item->setMaximumWidth(maxTabWidth());
    item->setText(tab->title());
    if (tab->isLoading())
        item->startLoading();
    else
        item->showIcon(tab->iconPath());
    m_items.append(item);
    m_mainLayout->insertWidget(int(m_items.size()), item, 2);
}

void DkMultiNavigation::addHomeItem(IDkTabWindow* tab) {
    auto* item = new DkNavigationItem(tab, false, this);
    item->setFixedWidth(homeTabWidth());
    item->setText(tab->title());
    item->showIcon(tabIconPath(TabHome));
    m_items.prepend(item);
    m_mainLayout->insertWidget(1, item, 0);
}

int DkMultiNavigation::indexOfTab(IDkTabWindow* tab) const {
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->tab() == tab)
            return i;
    }
    return -1;
}

void DkMultiNavigation::updateItem(IDkTabWindow* tab) {
    const int index = indexOfTab(tab);
    if (index < 0)
        return;
    DkNavigationItem* item = m_items.at(index);
    if (tab->isLoading())
        item->startLoading();
    else
        item->showIcon(tab->iconPath());
    // An item being dragged is an empty slot; it takes the title back when dropped.
    if (item->isContentVisible())
        item->setText(tab->title());
}

void DkMultiNavigation::selectItem(IDkTabWindow* tab) {
    updateSelection(indexOfTab(tab), true);
}

int DkMultiNavigation::removeItem(IDkTabWindow* tab) {
    const int index = indexOfTab(tab);
    if (index < 0)
        return -1;
    DkNavigationItem* item = m_items.takeAt(index);
    if (m_moveItem->item() == item) {
        m_moveItem->setItem(nullptr);
        m_moveItem->hide();
    }
    item->setParent(nullptr);
    m_mainLayout->removeWidget(item);
    delete item;
    return index;
}

IDkTabWindow* DkMultiNavigation::tabAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index)->tab() : nullptr;
}

DkNavigationItem* DkMultiNavigation::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QList<IDkTabWindow*> DkMultiNavigation::stripTabs() const {
    QList<IDkTabWindow*> tabs;
    for (DkNavigationItem* item : m_items)
        tabs.append(item->tab());
    return tabs;
}

void DkMultiNavigation::clearItems() {
    m_moveItem->setItem(nullptr);
    m_moveItem->hide();
    const QVector<DkNavigationItem*> items = std::exchange(m_items, {});
    for (DkNavigationItem* item : items) {
        item->setParent(nullptr);
        m_mainLayout->removeWidget(item);
        delete item;
    }
}

void DkMultiNavigation::updateSelection(int index, bool selected) {
    const int last = count() - 1;
    if (index < 0 || index > last)
        return;
    for (int i = 0; i <= last; ++i) {
        if (i == index && selected)
            m_items.at(i)->setSelectedStyle();
        else
            m_items.at(i)->setNormalStyle(i - 1 != index, i == last);
    }
}

bool DkMultiNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int action =
            DkNavigationRules::tabShortcutAction(key->key(), key->modifiers(), key->isAutoRepeat());
        if (action >= 0)
            handleTabShortcut(action);
    }
    return DkNavigationsBar::eventFilter(watched, event);
}

DkNavigationItem* DkMultiNavigation::itemAtPoint(const QPoint& point) const {
    for (DkNavigationItem* item : m_items) {
        if (DkNavigationRules::containsInclusive(item->geometry(), point))
            return item;
    }
    return nullptr;
}

void DkMultiNavigation::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_drag->isDragging())
        m_drag->press(event->position().toPoint());
    DkNavigationsBar::mousePressEvent(event);
}

void DkMultiNavigation::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag->isDragging()) {
        m_drag->move(event->position().toPoint(), event->buttons() & Qt::LeftButton);
        return;
    }
    DkNavigationsBar::mouseMoveEvent(event);
}

void DkMultiNavigation::mouseReleaseEvent(QMouseEvent* event) {
    m_drag->end();
    DkNavigationsBar::mouseReleaseEvent(event);
}

// One widget changes its place in the layout and in the vector; nothing is rebuilt.
void DkMultiNavigation::placeItem(DkNavigationItem* item, DkNavigationItem* target, bool after) {
    if (item == target || !m_items.contains(item) || !m_items.contains(target))
        return;
    m_mainLayout->removeWidget(item);
    m_items.removeOne(item);
    const int layoutIndex = m_mainLayout->indexOf(target) + (after ? 1 : 0);
    const int itemIndex = int(m_items.indexOf(target)) + (after ? 1 : 0);
    m_items.insert(itemIndex, item);
    m_mainLayout->insertWidget(layoutIndex, item, 2);
    updateSelection(itemIndex, false);
    // The next move compares against the new places.
    m_mainLayout->activate();
    DkMultiWindowsManager::instance()->notifyTabsChanged();
}
