#pragma once

#include <QWidget>

/**
 * Base of the title bars of frameless windows. Dragging an empty spot of the bar moves the
 * controlled window (the window manager runs the move); a double click maximises or
 * restores it unless the bar is not maximizable. The three hooks are called whenever the
 * controlled window's state changes.
 */
class DkNavigationsBar : public QWidget {
    Q_OBJECT

public:
    /** window is the controlled window and the bar's parent. */
    explicit DkNavigationsBar(QWidget* window);
    ~DkNavigationsBar() override;

    QWidget* controlledWindow() const { return m_window; }

    void setMaximizable(bool maximizable) { m_maximizable = maximizable; }
    bool isMaximizable() const { return m_maximizable; }

    bool isWindowMaximized() const;
    bool isWindowMinimized() const;
    void maximizeWindow();
    void minimizeWindow();
    void restoreWindow();

protected:
    virtual void onWindowMaximized() {}
    virtual void onWindowMinimized() {}
    virtual void onWindowRestored() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    enum class WindowShow { Normal, Maximized, Minimized };

    void notifyWindowState();

    QWidget* m_window = nullptr;
    bool m_maximizable = true;
    WindowShow m_lastShown = WindowShow::Normal;
    bool m_moveArmed = false;
};
