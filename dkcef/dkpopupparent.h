#pragma once

#include <QWidget>

namespace DkCef {

/**
 * The hidden window that pop-up browsers start in before a host view adopts them: one
 * per process, 1 by 1 at (0, 0), never shown. Made on first use (a widget needs the
 * application object) and deleted with the application.
 */
class DkPopupParent final : public QWidget {
    Q_OBJECT

public:
    /** The window's handle; GUI thread only. */
    static WId handle();

private:
    DkPopupParent();
};

} // namespace DkCef
