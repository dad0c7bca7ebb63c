#pragma once

#include <QObject>

/** Marks a widget that shows a browser instance; found from a QObject with qobject_cast. */
class ICefView {
public:
    virtual ~ICefView() = default;
};

#define ICefView_iid "com.corvane.zebdocs.ICefView"
Q_DECLARE_INTERFACE(ICefView, ICefView_iid)
