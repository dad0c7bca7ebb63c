// The browser host of these tests: views get FakeCloud instances instead of real browsers.
#include "fakebrowser.h"
#include "zebtestcefbinder.h"

DkCef::ICef& zebTestCef() {
    static FakeCef cef;
    return cef;
}
