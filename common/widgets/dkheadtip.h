#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

/**
 * A warning strip centred near the top of its parent. showTip() shows it with a text;
 * it hides itself 1500 ms after the last showTip().
 */
class DkHeadTip : public QWidget {
    Q_OBJECT

public:
    static constexpr int DisplayMs = 1500;

    explicit DkHeadTip(QWidget* parent = nullptr);

    void showTip(const QString& text);
    QString text() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QString textStyle() const;

    int m_timerId = 0;
    QLabel* m_textLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QHBoxLayout* m_layout = nullptr;
};
