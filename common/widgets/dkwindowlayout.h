#pragma once

class QWidget;

/**
 * Qt lays out the widgets of a window only when the window is shown, and only then sends
 * them the resize events they had while it was hidden. A browser made inside a window that
 * is not shown yet would be made at its host's passing size (a hidden widget's default is
 * 640 x 480) and laid out again at the shown one, when the window appears; laid out first,
 * it is made at the size it is shown with.
 */
namespace DkWindowLayout {

/**
 * When widget's window is not shown yet: gives every widget of it the geometry its layouts
 * give it at the window's present size, and sends each the move and resize events that Qt
 * would send at the show, from the window down, so that widgets which size their children
 * themselves (in their resize handling) do so too. Does nothing for a shown window.
 */
void layOutIfHidden(QWidget* widget);

} // namespace DkWindowLayout
