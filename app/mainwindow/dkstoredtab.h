#pragma once

#include <QList>
#include <QString>

/** A document tab as a stored session keeps it: enough to open it again with its icon. */
struct DkStoredTab {
    QString url;
    QString title;
    int kind = 0; // DkTabKind
    bool operator==(const DkStoredTab& o) const { return url == o.url && title == o.title && kind == o.kind; }
};
