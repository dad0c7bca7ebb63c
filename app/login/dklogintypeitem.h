#pragma once

#include <QWidget>

class DkHLine;
class QLabel;

/** One entry of the login-type bar: icon, text and, while selected, an underline. */
class DkLoginTypeItem final : public QWidget {
    Q_OBJECT

public:
    /** Icons are names of the outer image collection; the item starts unselected. */
    DkLoginTypeItem(QWidget* parent, const QString& normalIcon, const QString& selectedIcon,
                    const QString& text);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString text() const;
    QString textStyleSheet() const;
    bool isUnderlineShown() const;
    QWidget* underline() const;

signals:
    /** A mouse release inside the item. */
    void trigger();

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_textLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QString m_normalIcon;
    QString m_selectedIcon;
    DkHLine* m_underline = nullptr;
    bool m_selected = false;
};
