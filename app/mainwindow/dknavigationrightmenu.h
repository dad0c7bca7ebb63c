#pragma once

#include <QMenu>

class DkRoundShadowBorder;
class IDkTabWindow;
class QPushButton;

/** The tab menu: one button that reloads the tab whose item was right-clicked. */
class DkNavigationRightMenu : public QMenu {
    Q_OBJECT

public:
    /** parent is the tab's item; tab is not owned. */
    DkNavigationRightMenu(QWidget* parent, IDkTabWindow* tab);
    ~DkNavigationRightMenu() override;

    QPushButton* reloadButton() const { return m_reloadButton; }
    IDkTabWindow* tab() const { return m_tab; }

protected:
    bool event(QEvent* event) override;

private Q_SLOTS:
    void receReLoadTabWindow();

private:
    IDkTabWindow* m_tab = nullptr;
    DkRoundShadowBorder* m_shadow = nullptr;
    QPushButton* m_reloadButton = nullptr;
};
