#pragma once

#include <QSize>
#include <QWidget>

class DkLoadErrorMessage;
class QLabel;
class QPushButton;

/**
 * What a window shows instead of a page that failed: a picture, a sentence with the
 * engine's code in small text below it for a load error, and the retry button, whose
 * clicked(bool) the owner connects, all on white. On a page too short for all of it the
 * picture goes, so the words and the button always show. The window it lies in gives its
 * look (tabLook() or loginLook()).
 */
class DkErrorPage : public QWidget {
    Q_OBJECT

public:
    /** Sizes at a scale of 1. */
    struct Look {
        QSize picture;
        int gapAboveText = 0;
        int gapBelowText = 0;
        Qt::Alignment alignment; // of the picture, the words and the button in their column
    };

    /** The main window's tabs: the column centred. */
    static Look tabLook();
    /** The login window's pages: a smaller picture and gaps, the column at the top. */
    static Look loginLook();

    DkErrorPage(QWidget* parent, const Look& look);

    /** A failure's message (no code below it). */
    void setMessage(const QString& text);
    /** The engine's error code and text of a failed load. */
    void setLoadError(int errorCode, const QString& engineText);
    /** The sentence shown; empty before a message or load error is set. */
    QString message() const;
    /** The engine's text and code below the sentence; empty for a message. */
    QString detail() const;
    QPushButton* retryButton() const { return m_retry; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToHeight();

    Look m_look;
    QLabel* m_image = nullptr;
    DkLoadErrorMessage* m_message = nullptr;
    QPushButton* m_retry = nullptr;
};
