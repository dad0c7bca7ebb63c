#pragma once

/** The login types; a page's web login view keeps its type as an int. */
enum DkLoginType : int {
    LoginQQ = 1,
    LoginWeChat = 2,
    LoginZeb = 3,
    LoginDing = 4,
};
