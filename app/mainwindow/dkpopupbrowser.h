#pragma once

namespace DkCef {
class ICefZEBCloud;
}

/**
 * Closes a page's pop-up browser that no tab shows: its window is moved under a widget of its
 * own and goes with it (releasing the instance alone would leave the browser alive under the
 * runtime's hidden pop-up parent). The instance itself stays the caller's.
 */
void closeUnshownBrowser(DkCef::ICefZEBCloud* cloud);

/** Closes a pop-up browser that no tab took, as above, and deletes it; null does nothing. */
void discardPopupBrowser(DkCef::ICefZEBCloud* cloud);
