#pragma once

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

/**
 * A short message that fades in over a window, stays for its display time (counted from
 * the call, the fade-in included) and fades out. Hidden, not deleted, when done; a new
 * message at any point, also while fading out, starts over with its own display time.
 */
class DkToast : public QWidget {
    Q_OBJECT

public:
    static constexpr int DefaultDisplayMs = 2500;
    static constexpr int FadeMs = 1500;
    static constexpr qreal ShownOpacity = 0.8;

    explicit DkToast(QWidget* parent = nullptr);
    ~DkToast() override;

    QString message() const;
    int displayTime() const { return m_displayTime; }

public slots:
    void setMessageVDuration(QString msg, QPoint windowCenter, int msecDisplayTime);
    void setMessageVDuration(QString msg, QPoint windowCenter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void timeOver();
    void fadeInAnimationFinished();

private:
    void fade(qreal from, qreal to);

    QHBoxLayout* m_outerLayout = nullptr;
    QVBoxLayout* m_innerLayout = nullptr;
    QLabel* m_label = nullptr;
    int m_displayTime = 5000;
    QTimer* m_displayTimer = nullptr;
    QTimer* m_closeTimer = nullptr;
    QPropertyAnimation* m_animation = nullptr;
};
