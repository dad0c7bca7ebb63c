#pragma once

#include "idkcoreuserinfolistener.h"

#include <QMenu>

class DkRoundShadowBorder;
class QLabel;
class QPushButton;

namespace DkCore {
class IDkAccountService;
struct DkUserInfo;
} // namespace DkCore

/**
 * The user menu under the head image: the display name, the personal centre (opens the
 * account tab) and sign-out. While it lives it listens to the account service's user-info
 * answers, so a name that was not known yet appears once a refresh succeeds.
 */
class DkNavigationUserMenu : public QMenu, private DkCore::IDkCoreUserInfoListener {
    Q_OBJECT

public:
    /** parent is the main window; account null: DkCore's own account service. */
    explicit DkNavigationUserMenu(QWidget* parent, DkCore::IDkAccountService* account = nullptr);
    ~DkNavigationUserMenu() override;

    /** Shows the display name, elided to the menu's current width less the side margins. */
    void updateName(const DkCore::DkUserInfo& info);

    QLabel* nameLabel() const { return m_nameLabel; }
    QPushButton* accountButton() const { return m_accountButton; }
    QPushButton* logoutButton() const { return m_logoutButton; }

protected:
    bool event(QEvent* event) override;

private Q_SLOTS:
    void receUserBtnClicked();
    void receLogoutBtnClicked();

private:
    // IDkCoreUserInfoListener
    void onUserInfoRefreshed(const DkCore::DkUserInfoResult& result) override;

    static QString nameStyle(int bottomMargin);

    DkCore::IDkAccountService* m_account = nullptr;
    DkRoundShadowBorder* m_shadow = nullptr;
    QLabel* m_nameLabel = nullptr;
    QPushButton* m_accountButton = nullptr;
    QPushButton* m_logoutButton = nullptr;
};
