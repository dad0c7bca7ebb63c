#pragma once

#include <QWidget>

class QLabel;
class QMovie;
class QVBoxLayout;

/** A white cover with the loading animation in its middle; hides the page below it. The
 *  animation's label is made at the first start(). */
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
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_label = nullptr;
    QMovie* m_movie = nullptr;
};
