#pragma once

/** Told by a shadow border whenever the mouse moves over it. */
class IDkShadowBorderResize {
public:
    virtual ~IDkShadowBorderResize() = default;
    virtual void borderResizing() = 0;
};
