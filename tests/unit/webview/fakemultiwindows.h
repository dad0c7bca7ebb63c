#pragma once

#include "idkmultiwindows.h"
#include "idktabwindow.h"

#include <QList>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

/** The main window as the views see it: a top level of this class holding the tab stack
 *  (a page in full screen hides every such window). */
class DkMainBrowser : public QWidget {
    Q_OBJECT
};

/**
 * A main window reduced to its tab stack: tabs become pages of a shown stack, the
 * current tab is the current page, and the tips and the expiry dialog are counted.
 */
class FakeMultiWindows final : public IDkMultiWindows {
public:
    FakeMultiWindows() {
        window.resize(800, 600);
        stack = new QStackedWidget(&window);
        stack->setGeometry(0, 0, 800, 600);
    }
    ~FakeMultiWindows() { closeAllTabs(); }

    void showMainWindow(QRect) override { window.show(); }
    void reshow() override { window.show(); }
    bool canAddTab() override { return room > 0 && m_tabs.size() < room; }
    bool addTab(IDkTabWindow* tab) override {
        if (!canAddTab()) {
            ++tooManyTips;
            delete tab;
            return false;
        }
        add(tab);
        return true;
    }
    void addHomeTab(IDkTabWindow* tab) override { add(tab); }
    void activateTab(IDkTabWindow* tab) override {
        if (m_tabs.contains(tab)) {
            stack->setCurrentWidget(dynamic_cast<QWidget*>(tab));
            ++activations;
        }
    }
    void closeTab(IDkTabWindow* tab) override {
        if (!m_tabs.removeOne(tab))
            return;
        auto* widget = dynamic_cast<QWidget*>(tab);
        stack->removeWidget(widget);
        widget->setParent(nullptr);
        delete tab;
    }
    void updateTab(IDkTabWindow* tab) override { updated.append(tab); }
    void setWindowTitle(const QString&) override {}
    void deleteLater() override {}
    void closeAllTabs() override {
        while (!m_tabs.isEmpty())
            closeTab(m_tabs.first());
    }
    void hide() override { window.hide(); }
    void showTooManyTabsTip() override { ++tooManyTips; }
    int showExpireTip() override { return ++expireTips; }
    QList<IDkTabWindow*> tabs() override { return m_tabs; }
    IDkTabWindow* currentTab() override {
        return m_tabs.isEmpty() ? nullptr : dynamic_cast<IDkTabWindow*>(stack->currentWidget());
    }

    DkMainBrowser window;
    QStackedWidget* stack = nullptr;
    int room = 10;
    int tooManyTips = 0;
    int expireTips = 0;
    int activations = 0;
    QList<IDkTabWindow*> updated;

private:
    void add(IDkTabWindow* tab) {
        m_tabs.append(tab);
        stack->addWidget(dynamic_cast<QWidget*>(tab));
    }

    QList<IDkTabWindow*> m_tabs;
};
