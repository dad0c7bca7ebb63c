#pragma once

#include "dkerrorpage.h"

/** The error page laid over a login page, in the login window's look. */
class DkLoginErrorPage final : public DkErrorPage {
    Q_OBJECT

public:
    explicit DkLoginErrorPage(QWidget* parent);

    QString message() const;
    QString detail() const;
};
