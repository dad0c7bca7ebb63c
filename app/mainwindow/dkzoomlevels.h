#pragma once

#include "dktabkind.h"

#include <QByteArray>

/**
 * The zoom steps of a page, in percent, from 25 to 500 (the steps of common browsers), and
 * how a level is kept in the preferences: one per document kind ("zoomPercent.<kind>"), as
 * every document comes from the same service host and kinds differ in what suits them.
 * All functions are pure.
 */
namespace DkZoomLevels {

constexpr int Default = 100;
constexpr int Minimum = 25;
constexpr int Maximum = 500;

/** The next step above percent (Maximum stays Maximum); a level between steps goes to the next one. */
int zoomIn(int percent);
/** The next step below percent (Minimum stays Minimum). */
int zoomOut(int percent);

/** The preference key of kind's level. */
QByteArray preferenceKey(DkTabKind kind);
/** A stored level: Default unless it is a whole number from Minimum to Maximum. */
int fromPreference(const QByteArray& text);

} // namespace DkZoomLevels
