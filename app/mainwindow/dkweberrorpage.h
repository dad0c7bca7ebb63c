#pragma once

#include <QWidget>

class DkLoadErrorMessage;
class QLabel;
class QPushButton;

/**
 * What a tab shows instead of a page that failed to load: a picture, a sentence for the
 * error with the engine's code below it ("网络连接异常，请稍后重试" until an error is set) and
 * the retry button, whose clicked(bool) the owner connects. On a page too short for all of
 * it the picture goes, so the words and the button always show.
 */
class DkWebErrorPage final : public QWidget {
    Q_OBJECT

public:
    explicit DkWebErrorPage(QWidget* parent);

    QPushButton* retryButton() const { return m_retryButton; }
    DkLoadErrorMessage* message() const { return m_message; }
    /** The engine's error code and text of the failed load. */
    void setLoadError(int errorCode, const QString& engineText);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitToHeight();

    QLabel* m_image = nullptr;
    DkLoadErrorMessage* m_message = nullptr;
    QPushButton* m_retryButton = nullptr;
};
