#pragma once

#include <QColor>
#include <QLabel>

/**
 * A label for an animation shown over a browser. Windows that hold a browser present each
 * native window whole through the GPU path at every update, so a turning circle drawn into
 * a large window would present that window, and the browser window below it, at every
 * frame. This label is a native window of its own, opaque in its background colour: a
 * frame presents the label's own pixels only. It never makes its ancestors native. On
 * Wayland it stays in its parent's window (Qt crashed making it native there).
 */
class DkMovieLabel final : public QLabel {
    Q_OBJECT

public:
    explicit DkMovieLabel(const QColor& background, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
};
