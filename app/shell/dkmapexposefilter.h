#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSet>

/*
 * X11: Qt answers a window's MapNotify with an expose of the whole window of its own, and the
 * X server then sends its Expose events for what of the window can be seen. Each expose
 * paints and presents the window (under the GPU flush path, also every native child painted
 * with it), and Qt's own one also comes for native children mapped inside a top level that is
 * not mapped yet, whose drawing the server throws away. The filter drops Qt's expose and
 * leaves the painting to the server's, which comes whenever a window becomes visible;
 * pop-ups and translucent windows keep Qt's.
 */
class DkMapExposeFilter : public QObject, public QAbstractNativeEventFilter {
public:
    /** Installs the filter when the application runs on X11; does nothing elsewhere. */
    static void installOnX11();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(quint32 id);

    QSet<quint32> m_mapped; // windows whose expose from Qt's MapNotify has not come yet
};
