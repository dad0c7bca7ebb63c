#pragma once

#include <QString>
#include <QUrl>

/**
 * The document kind of a tab, which picks the tab's icon. The numbers are stored and
 * compared by the tabs, so they never change. All functions are pure and thread-safe.
 */
enum DkTabKind {
    TabHome = 0, // the home page, or a URL that names no known document type
    TabExcel = 1,
    TabWord = 2,
    TabPdf = 3,
    TabPpt = 4,
    TabNote = 5,
    TabPom = 6,
    TabPof = 7,
    TabPic = 8,
    TabH5 = 9,
    TabTxt = 10,
    TabZip = 11,
    TabUnknown = 12, // only from a file suffix that matches nothing
};

/** Exact, case-sensitive match of a file suffix (no dot); TabUnknown when none matches. */
DkTabKind tabKindFromSuffix(const QString& suffix);

/** From the decoded "icontype" query item; TabHome when it is missing, empty or unknown. */
DkTabKind tabKindFromIconType(const QUrl& url);

/** A non-empty file name decides by its last suffix; otherwise the URL's icontype does. */
DkTabKind tabKindOf(const QString& fileName, const QString& url);

/** Outer-collection path of the kind's icon; values without an icon of their own use "tab_home". */
QString tabIconPath(DkTabKind kind);

/** True for every kind except TabHome and TabUnknown. */
bool isDocumentKind(DkTabKind kind);
