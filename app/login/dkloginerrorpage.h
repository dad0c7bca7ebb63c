#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

/** A failure's message with a retry button, laid over a login page. */
class DkLoginErrorPage final : public QWidget {
    Q_OBJECT

public:
    explicit DkLoginErrorPage(QWidget* parent);

    void setMessage(const QString& text);
    QString message() const;
    /** The owner connects its clicked(bool). */
    QPushButton* retryButton() const { return m_retry; }

private:
    QLabel* m_image = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
};
