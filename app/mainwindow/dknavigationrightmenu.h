#pragma once

#include <QList>
#include <QMenu>

class DkRoundShadowBorder;
class IDkTabWindow;
class QPushButton;
class QVBoxLayout;

/** The tab menu: a button that reloads the tab whose item was right-clicked, and one for
 *  each tab of the last session that is still waiting for room in the strip. */
class DkNavigationRightMenu : public QMenu {
    Q_OBJECT

public:
    /** parent is the tab's item; tab is not owned. */
    DkNavigationRightMenu(QWidget* parent, IDkTabWindow* tab);
    ~DkNavigationRightMenu() override;

    QPushButton* reloadButton() const { return m_reloadButton; }
    QList<QPushButton*> waitingButtons() const { return m_waitingButtons; }
    IDkTabWindow* tab() const { return m_tab; }

protected:
    bool event(QEvent* event) override;

private Q_SLOTS:
    void receReLoadTabWindow();

private:
    void addWaitingTabs(QWidget* panel, QVBoxLayout* layout);

    IDkTabWindow* m_tab = nullptr;
    DkRoundShadowBorder* m_shadow = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QList<QPushButton*> m_waitingButtons;
};
