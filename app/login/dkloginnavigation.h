#pragma once

#include "dknavigationsbar.h"

class QPushButton;

/** The close bar across the top of the login window; dragging it moves the window. */
class DkLoginNavigation final : public DkNavigationsBar {
    Q_OBJECT

public:
    explicit DkLoginNavigation(QWidget* window);

    QPushButton* closeButton() const { return m_closeButton; }

public slots:
    void onClicked();

protected:
    void onWindowMaximized() override {}
    void onWindowMinimized() override {}
    void onWindowRestored() override {}

private:
    QPushButton* m_closeButton = nullptr;
};
