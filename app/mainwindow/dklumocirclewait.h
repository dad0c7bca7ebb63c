#pragma once

#include <QWidget>

class QLabel;
class QMovie;

/**
 * The white cover with a turning circle that hides a tab while its first page loads.
 * The owner sizes and shows it; start() and stop() run and halt the animation.
 */
class DkLumoCircleWait final : public QWidget {
    Q_OBJECT

public:
    explicit DkLumoCircleWait(QWidget* parent);
    ~DkLumoCircleWait() override;

    void start();
    void stop();
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMovie* m_movie = nullptr;
    QLabel* m_label = nullptr;
};
