#pragma once

#include <QSize>
#include <QWidget>

class QLabel;
class QMovie;
class QVBoxLayout;

/**
 * A white cover with the loading animation in its middle; hides the page below it while
 * the page loads. The owner sizes and shows it; start() and stop() run and halt the
 * animation. The window it lies in gives the circle's look (tabLook() or loginLook());
 * the circle's label is made at the first start().
 */
class DkCircleWait : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QSize circle;              // at a scale of 1
        bool scaledCircle = false; // the animation scaled to the circle's size, else centred in it
    };

    /** The main window's tabs: the animation as it is, centred in 68 x 68. */
    static Look tabLook();
    /** The login window's pages: the animation scaled to 64 x 64. */
    static Look loginLook();

    DkCircleWait(QWidget* parent, const Look& look);
    ~DkCircleWait() override;

    void start();
    void stop();
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_label = nullptr;
    QMovie* m_movie = nullptr;
};
