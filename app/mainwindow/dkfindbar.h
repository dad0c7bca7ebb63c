#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace DkCef {
class ICefZEBCloud;
}

/**
 * The find-in-page bar at the top of a tab. Typing searches the page as it changes, Enter
 * goes to the next match and Shift+Enter to the previous one, the label says "n / m"
 * (the active match of all of them) and Escape closes the bar, ends the search and gives
 * the keyboard back to the page. The browser's results arrive in receFindResult, connected
 * by name by the browser instance.
 */
class DkFindBar final : public QWidget {
    Q_OBJECT

public:
    DkFindBar(DkCef::ICefZEBCloud* cloud, QWidget* parent);

    /** Shows the bar with the keyboard in its field, the text selected; searches that text again. */
    void open();
    /** Hides the bar, ends the search and gives the keyboard back to the page. */
    void close();

    QString text() const;
    /** "n / m" as shown, empty before the first result. */
    QString matchesText() const;

public slots:
    void receFindResult(int count, int activeMatch);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(bool forward);

    DkCef::ICefZEBCloud* m_cloud = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_matches = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_close = nullptr;
    // The text of the search under way: the same text again goes to the next match.
    QString m_searched;
};
