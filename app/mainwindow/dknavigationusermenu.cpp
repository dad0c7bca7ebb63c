#include "dknavigationusermenu.h"

#include "dkaccountaccess.h"
#include "dkdisplayscale.h"
#include "dkmultiwindowsmanager.h"
#include "dknavigationmenupanel.h"
#include "dkusagereports.h"
#include "dkuserinfo.h"
#include "dkuserinforesult.h"
#include "idkaccountservice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using DkAllCommon::dpiScaled;
using DkNavigationMenuPanel::scaledNumber;

namespace {

QString buttonStyle(int top, int right, int bottom, int left, int padding, int fontSize) {
    return QStringLiteral("QPushButton{ margin: %1px %2px %3px %4px; padding-left: %5px; text-align: left;  "
                          "background: #FFF ; border: 0; color: #626B84; font-family:'Microsoft YaHei'; "
                          "font-size: %6px; }\t\tQPushButton:hover { background: #F7F9FC; border: 0; }")
        .arg(scaledNumber(top), scaledNumber(right), scaledNumber(bottom), scaledNumber(left),
             scaledNumber(padding), scaledNumber(fontSize));
}

} // namespace

DkNavigationUserMenu::DkNavigationUserMenu(QWidget* parent, DkCore::IDkAccountService* account)
    : QMenu(parent)
    , m_account(account ? account : currentAccountService()) {
    if (m_account)
        m_account->addUserInfoListener(this);

    const DkNavigationMenuPanel::Panel panel = DkNavigationMenuPanel::prepare(this);
    setMinimumWidth(int(dpiScaled(200)));
    m_shadow = panel.shadow;

    m_nameLabel = new QLabel(panel.widget);
    m_nameLabel->setStyleSheet(nameStyle(4));

    auto* separator = new QWidget(panel.widget);
    separator->setFixedHeight(int(dpiScaled(1)));
    separator->setStyleSheet(QStringLiteral("background: #F3F6F9; margin: %1px %2px %3px %4px; ")
                                 .arg(scaledNumber(0), scaledNumber(4), scaledNumber(0), scaledNumber(4)));

    m_accountButton = new QPushButton(QStringLiteral("个人中心"), panel.widget);
    m_accountButton->setFlat(true);
    m_accountButton->setFixedHeight(int(dpiScaled(30)));
    m_accountButton->setStyleSheet(buttonStyle(0, 4, 0, 4, 14, 12));

    m_logoutButton = new QPushButton(QStringLiteral("退出帐号"), panel.widget);
    m_logoutButton->setFlat(true);
    m_logoutButton->setFixedHeight(int(dpiScaled(42)));
    m_logoutButton->setStyleSheet(buttonStyle(4, 4, 8, 4, 14, 12));

    for (QWidget* widget : {static_cast<QWidget*>(m_nameLabel), separator,
                            static_cast<QWidget*>(m_accountButton), static_cast<QWidget*>(m_logoutButton)})
        panel.layout->addWidget(widget);

    DkNavigationMenuPanel::finish(this, panel);
    connect(m_accountButton, &QPushButton::clicked, this, &DkNavigationUserMenu::receUserBtnClicked);
    connect(m_logoutButton, &QPushButton::clicked, this, &DkNavigationUserMenu::receLogoutBtnClicked);

    if (!m_account)
        return;
    DkCore::DkUserInfo info;
    if (m_account->userInfo(info))
        updateName(info);
    else
        m_account->refreshUserInfo();
}

DkNavigationUserMenu::~DkNavigationUserMenu() {
    if (m_account)
        m_account->removeUserInfoListener(this);
}

QString DkNavigationUserMenu::nameStyle(int bottomMargin) {
    return QStringLiteral("color: #3C414B; margin: %1px %2px %3px %4px; font-family:'Microsoft YaHei'; "
                          "font-size: %5px; ")
        .arg(scaledNumber(20), scaledNumber(14), scaledNumber(bottomMargin), scaledNumber(14),
             scaledNumber(14));
}

void DkNavigationUserMenu::updateName(const DkCore::DkUserInfo& info) {
    // A menu not shown yet has Qt's placeholder width (640): its real width is then its minimum.
    const int menuWidth = isVisible() ? width() : minimumWidth();
    const int available = int(menuWidth - 2 * dpiScaled(14));
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(info.displayName, Qt::ElideRight, available));
    m_nameLabel->setStyleSheet(nameStyle(20));
}

void DkNavigationUserMenu::onUserInfoRefreshed(const DkCore::DkUserInfoResult& result) {
    if (!result.ok || !m_account)
        return;
    DkCore::DkUserInfo info;
    if (m_account->userInfo(info))
        updateName(info);
}

void DkNavigationUserMenu::receUserBtnClicked() {
    DkMultiWindowsManager::instance()->openAccountTab();
    hide();
    DkAllCommon::reportPersonalPanelClick(QStringLiteral("account"));
}

void DkNavigationUserMenu::receLogoutBtnClicked() {
    // The switch to the login window follows from the account service's logout event.
    if (m_account)
        m_account->logout(false);
    hide();
    DkAllCommon::reportPersonalPanelClick(QStringLiteral("signout"));
}

bool DkNavigationUserMenu::event(QEvent* event) {
    return QWidget::event(event);
}
