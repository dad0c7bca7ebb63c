#pragma once

#include <QList>

class IDkTabWindow;

/** Offered by a main window beside IDkMultiWindows: its tabs in the order the strip shows. */
class IDkTabStripOrder {
public:
    virtual QList<IDkTabWindow*> tabsInStripOrder() = 0;

protected:
    ~IDkTabStripOrder() = default;
};
