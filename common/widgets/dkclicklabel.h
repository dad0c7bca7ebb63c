#pragma once

#include <QLabel>

/** A label that reports a left click (on release). */
class DkClickLabel : public QLabel {
    Q_OBJECT

public:
    explicit DkClickLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
