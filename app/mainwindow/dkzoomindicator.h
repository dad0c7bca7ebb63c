#pragma once

#include <QLabel>
#include <QTimer>

/**
 * The short notice of a tab's zoom level ("125 %") in the top right-hand corner of the tab,
 * gone after a moment. A native child, so that it lies above the browser's window.
 */
class DkZoomIndicator final : public QLabel {
    Q_OBJECT

public:
    explicit DkZoomIndicator(QWidget* tab);

    /** Shows percent for a moment, starting the moment again if it is shown. */
    void showLevel(int percent);

private:
    QTimer m_hideTimer;
};
