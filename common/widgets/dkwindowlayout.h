#pragma once

class QWidget;

/**
 * Qt lays out the widgets of a window only when the window is shown. A browser made inside
 * a window that is not shown yet would be made at its host's passing size and drawn again at
 * the shown one; laid out first, it is made at the size it is shown with.
 */
namespace DkWindowLayout {

/** Gives every widget of widget's window the geometry its layouts will give it, when the
 *  window is not shown yet; does nothing for a shown window. */
void layOutIfHidden(QWidget* widget);

} // namespace DkWindowLayout
