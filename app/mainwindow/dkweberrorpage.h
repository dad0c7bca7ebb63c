#pragma once

#include <QWidget>

class QPushButton;

/**
 * What a tab shows instead of a page that failed to load: a picture, "网络连接异常，请稍后重试"
 * and the retry button, whose clicked(bool) the owner connects.
 */
class DkWebErrorPage final : public QWidget {
    Q_OBJECT

public:
    explicit DkWebErrorPage(QWidget* parent);

    QPushButton* retryButton() const { return m_retryButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_retryButton = nullptr;
};
