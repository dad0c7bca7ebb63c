#include "dkproxylogindialog.h"

#include "dkdisplayscale.h"

#include <QLabel>
#include <QLineEdit>

using DkAllCommon::dpiScaled;

namespace {

constexpr int kRowHeight = 36;

QLineEdit* addRow(QWidget* box, int top, const QString& label) {
    auto* name = new QLabel(label, box);
    name->setGeometry(dpiScaled(65, 0, 60, 28).translated(0, top));
    name->setStyleSheet(
        QStringLiteral("color: #484848; font-family:'Microsoft YaHei'; font-size: %1px;").arg(dpiScaled(14)));
    auto* edit = new QLineEdit(box);
    edit->setGeometry(dpiScaled(125, 0, 240, 28).translated(0, top));
    edit->setStyleSheet(
        QStringLiteral("QLineEdit{ font-family:'Microsoft YaHei'; font-size: %1px; color: #484848;"
                       " border: 1px solid #CBCBCB; border-radius: 2px; padding: 0 %2px; }"
                       "QLineEdit:focus{ border: 1px solid #5186F0; }")
            .arg(dpiScaled(14))
            .arg(dpiScaled(4)));
    name->setBuddy(edit);
    return edit;
}

} // namespace

DkProxyLoginDialog::DkProxyLoginDialog(const QString& hostPort, const QString& user, bool refused,
                                       QWidget* parent)
    : DkMessageBox(parent) {
    const QString title = QString::fromUtf8(kTitle);
    setWindowTitle(title);
    setMessage(title,
               refused ? QStringLiteral("代理服务器 %1 没有接受这个用户名或密码，请重新输入").arg(hostPort)
                       : QStringLiteral("代理服务器 %1 要求输入用户名和密码").arg(hostPort),
               QPixmap(), true, false, QStringLiteral("确定"), QStringLiteral("取消"));
    const int top = makeRoomBelowText(static_cast<int>(dpiScaled(2 * kRowHeight)));
    m_user = addRow(this, top, QStringLiteral("用户名"));
    m_password = addRow(this, top + static_cast<int>(dpiScaled(kRowHeight)), QStringLiteral("密码"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_user->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_user->setText(user);
    connect(m_user, &QLineEdit::returnPressed, this, &DkProxyLoginDialog::accept);
    connect(m_password, &QLineEdit::returnPressed, this, &DkProxyLoginDialog::accept);
    setWindowModality(Qt::ApplicationModal);
    (user.isEmpty() ? m_user : m_password)->setFocus();
}

QString DkProxyLoginDialog::user() const {
    return m_user->text();
}

QString DkProxyLoginDialog::password() const {
    return m_password->text();
}

void DkProxyLoginDialog::accept() {
    if (m_user->text().isEmpty()) {
        m_user->setFocus();
        return;
    }
    DkMessageBox::accept();
}
