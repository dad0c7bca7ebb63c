#pragma once

#include "dkmessagebox.h"

class QLineEdit;

/**
 * Asks for a proxy's user name and password, in the look of the client's message boxes: the
 * proxy named in the text, the name offered when one is known, the password hidden. Enter in
 * either field or "确定" accepts (a name is required); "取消", the close button and Escape
 * decline.
 */
class DkProxyLoginDialog final : public DkMessageBox {
    Q_OBJECT

public:
    static constexpr char kTitle[] = "代理服务器需要登录";

    /** refused: the proxy did not accept what was given before, which the text says. */
    DkProxyLoginDialog(const QString& hostPort, const QString& user, bool refused, QWidget* parent = nullptr);

    QString user() const;
    QString password() const;

    void accept() override;

private:
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};
