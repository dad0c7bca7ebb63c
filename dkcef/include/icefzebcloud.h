#pragma once

#include "dkcefexport.h"

#include <QSize>
#include <QString>
#include <qwindowdefs.h>

class QObject;

namespace DkCef {

/**
 * One embedded browser shown inside one host window. Signals of the browser reach the
 * receiver's slots of the same name with "rece" for "send", connected by name; a
 * receiver that lacks a slot simply gets no connection.
 */
class DKCEF_EXPORT ICefZEBCloud
{
public:
    ICefZEBCloud() = default;
    ICefZEBCloud(const ICefZEBCloud&) = default;
    ICefZEBCloud& operator=(const ICefZEBCloud&) = default;
    virtual ~ICefZEBCloud() = default;

    virtual void connectReceiver(QObject* receiver) = 0;
    virtual void connectLoginReceiver(QObject* receiver) = 0;
    virtual void setWindowInfo(const QSize& size, WId parent) = 0;
    virtual void notifyMoveOrResizeStarted() = 0;
    virtual void resize(int width, int height) = 0;
    virtual bool loadUrl(const QString& url) = 0;
    virtual void callbackToJSRaw(const QString& callback, const QString& result, bool bBase64) = 0;
    virtual QString url() = 0;
    virtual void setFocus() = 0;
};

} // namespace DkCef
