/*
 * Supplies the one shared fake browser host, created on first use.
 */
#include "dkfakecef.h"

#include "zebtestcefbinder.h"

DkFakeCef& DkFakeCef::instance() {
    static DkFakeCef cef;
    return cef;
}

DkCef::ICef& zebTestCef() {
    return DkFakeCef::instance();
}
