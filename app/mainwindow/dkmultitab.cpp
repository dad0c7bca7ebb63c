#include "dkmultitab.h"

#include "idktabwindow.h"

DkMultiTab::DkMultiTab(QWidget* parent)
    : QStackedWidget(parent) {}

QWidget* DkMultiTab::widgetOf(IDkTabWindow* tab) {
    return dynamic_cast<QWidget*>(tab);
}

int DkMultiTab::addTab(IDkTabWindow* tab) {
    QWidget* widget = widgetOf(tab);
    if (!widget)
        return -1;
    widget->setParent(this);
    m_tabs.append(tab);
    return addWidget(widget);
}

void DkMultiTab::removeTab(IDkTabWindow* tab) {
    if (QWidget* widget = widgetOf(tab)) {
        removeWidget(widget);
        if (widget->parent() == this)
            widget->setParent(nullptr);
    }
    m_tabs.removeOne(tab);
}

void DkMultiTab::removeAllTabs() {
    const QList<IDkTabWindow*> tabs = std::exchange(m_tabs, {});
    for (IDkTabWindow* tab : tabs) {
        if (QWidget* widget = widgetOf(tab)) {
            removeWidget(widget);
            widget->setParent(nullptr);
        }
        delete tab;
    }
}

void DkMultiTab::setCurrentTab(IDkTabWindow* tab) {
    if (!m_tabs.contains(tab))
        return;
    if (QWidget* widget = widgetOf(tab))
        setCurrentWidget(widget);
}

IDkTabWindow* DkMultiTab::currentTab() const {
    return dynamic_cast<IDkTabWindow*>(currentWidget());
}
