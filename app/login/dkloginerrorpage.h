#pragma once

#include <QWidget>

class DkLoadErrorMessage;
class QLabel;
class QPushButton;

/**
 * A failure's message with a retry button, laid over a login page: a sentence, with the
 * engine's code in small text below it for a load error. On a page too short for all of
 * it the picture goes, so the words and the button always show.
 */
class DkLoginErrorPage final : public QWidget {
    Q_OBJECT

public:
    explicit DkLoginErrorPage(QWidget* parent);

    /** A sign-in failure's message (no code below it). */
    void setMessage(const QString& text);
    /** The engine's error code and text of a failed load. */
    void setLoadError(int errorCode, const QString& engineText);
    QString message() const;
    QString detail() const;
    /** The owner connects its clicked(bool). */
    QPushButton* retryButton() const { return m_retry; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitToHeight();

    QLabel* m_image = nullptr;
    DkLoadErrorMessage* m_message = nullptr;
    QPushButton* m_retry = nullptr;
};
