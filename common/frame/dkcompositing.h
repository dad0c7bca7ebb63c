#pragma once

/**
 * Whether translucent windows are blended with what lies below them. On X11 that holds
 * only while a compositing manager runs; without one their transparent pixels show
 * black. Other window systems always blend.
 */
namespace DkCompositing {

bool isActive();

} // namespace DkCompositing
