#pragma once

namespace DkCef {
class ICef;
}

/**
 * The browser host that the test build's DkCefLoader hands out (zebtestcefbinder.cpp, in
 * place of the product's binder, which loads the library): each test that compiles the
 * binder defines this function with the fake it wants.
 */
DkCef::ICef& zebTestCef();
