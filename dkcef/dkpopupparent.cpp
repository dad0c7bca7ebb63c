#include "dkpopupparent.h"

#include <QCoreApplication>
#include <QPointer>

namespace DkCef {

DkPopupParent::DkPopupParent() {
    setObjectName(QStringLiteral("Client_TempWindow"));
    setGeometry(0, 0, 1, 1);
}

WId DkPopupParent::handle() {
    static QPointer<DkPopupParent> window;
    if (!window) {
        window = new DkPopupParent;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window.data(),
                         &QObject::deleteLater);
    }
    return window->winId();
}

} // namespace DkCef
