#pragma once

#include "dkshadowwidget.h"

class DkLoginContentView;
class DkLoginNavigation;
class QHBoxLayout;
class QVBoxLayout;

/**
 * The login window: a blue panel with the logo on the left, the login types and their
 * pages on the right, and a close bar over the top. Frameless, fixed size. Created
 * hidden; showLoginWindow() places it on its first call. Closing it ends the event loop
 * (the client quits); hiding or deleting it does not.
 */
class DkLoginMainWindow : public DkShadowWidget {
    Q_OBJECT

public:
    explicit DkLoginMainWindow(QWidget* parent = nullptr);

    /** Places the window centred on screen the first time, then shows it with a fade. */
    void showLoginWindow(const QRect& screen);
    /** Told when a move or resize of the window starts; the current page's browser hears of it. */
    virtual void notifyMoveOrResizeStarted();

    DkLoginNavigation* navigation() const { return m_navigation; }
    DkLoginContentView* contentView() const { return m_contentView; }
    QWidget* leftPanel() const { return m_leftPanel; }

    // DkShadowWidget
    void onBorderResizing() override { notifyMoveOrResizeStarted(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fitToScreen(const QRect& place);

    bool m_firstShow = true;
    QHBoxLayout* m_mainLayout = nullptr;
    DkLoginNavigation* m_navigation = nullptr;
    QVBoxLayout* m_leftLayout = nullptr;
    QVBoxLayout* m_rightLayout = nullptr;
    QWidget* m_leftPanel = nullptr;
    QWidget* m_rightPanel = nullptr;
    DkLoginContentView* m_contentView = nullptr;
};
