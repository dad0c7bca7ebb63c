#pragma once

#include <QWidget>

class QLabel;
class QMovie;

/** A white cover with the loading animation in its middle; hides the page below it. */
class DkCircleWait final : public QWidget {
    Q_OBJECT

public:
    explicit DkCircleWait(QWidget* parent);

    void start();
    void stop();
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QMovie* m_movie = nullptr;
};
