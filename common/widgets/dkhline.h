#pragma once

#include <QWidget>

/**
 * A plain area of one colour, used as a separator line. It is created without a parent
 * and belongs to the layout it is added to. No meta-object of its own, so that the style
 * sheet paints its background as for a plain QWidget.
 */
class DkHLine : public QWidget {
public:
    /** rgb as 0xRRGGBB; written as at least four lower-case hex digits. */
    explicit DkHLine(unsigned rgb);
};
