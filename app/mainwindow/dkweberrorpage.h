#pragma once

#include "dkerrorpage.h"

/**
 * The error page a tab shows instead of a page that failed to load, in the main window's
 * look; its sentence is "网络连接异常，请稍后重试" until an error is set.
 */
class DkWebErrorPage final : public DkErrorPage {
    Q_OBJECT

public:
    explicit DkWebErrorPage(QWidget* parent);
};
