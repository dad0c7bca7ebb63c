#pragma once

/**
 * What screen readers (through Qt's accessibility, which speaks AT-SPI) are told of the main
 * window's own widgets whose Qt class says nothing: the tab strip is a tab list, each of its
 * items a tab named by its title (selected when current), the user's picture a button.
 */
namespace DkAccessibleRoles {

/** Installs the roles once; later calls do nothing. */
void install();

} // namespace DkAccessibleRoles
