#include "dkloginerrorpage.h"

#include "dkloaderrormessage.h"

DkLoginErrorPage::DkLoginErrorPage(QWidget* parent)
    : DkErrorPage(parent, {QSize(139, 125), 20, 29, Qt::AlignHCenter}) {
    // The page it covers shows through otherwise.
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

QString DkLoginErrorPage::message() const {
    return messageText()->sentence();
}

QString DkLoginErrorPage::detail() const {
    return messageText()->detail();
}
