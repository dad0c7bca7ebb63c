#pragma once

#include <QString>
#include <QWidget>

class DkHLine;
class IDkTabWindow;
class QHBoxLayout;
class QLabel;
class QMovie;
class QPushButton;

/**
 * One tab of the strip: separator, icon (or loading animation), title, close button,
 * separator. An item too narrow for the full margins and a readable title tightens them,
 * and then shows its close button only while selected. A left press activates the tab
 * and goes on to the strip, which may start a drag; a right-button release opens the tab
 * menu. While its tab is dragged the item is an empty slot of the same width
 * (setContentVisible(false)).
 */
class DkNavigationItem : public QWidget {
    Q_OBJECT

public:
    DkNavigationItem(IDkTabWindow* tab, bool closable, QWidget* parent);

    IDkTabWindow* tab() const { return m_tab; }
    bool isClosable() const { return m_closable; }
    bool isSelected() const { return m_selected; }
    bool isContentVisible() const { return m_contentVisible; }
    /** The icon shown; empty while the loading animation runs. */
    QString iconPath() const { return m_iconPath; }
    bool isLoadingShown() const;
    QString text() const;

    void setText(const QString& text);
    void showIcon(const QString& path);
    void startLoading();
    void setSelectedStyle();
    void setNormalStyle(bool leftShown, bool rightShown);
    void setContentVisible(bool visible);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* iconLabel() const { return m_iconLabel; }
    QPushButton* closeButton() const { return m_closeButton; }
    QWidget* leftLine() const;
    QWidget* rightLine() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

public Q_SLOTS:
    void onClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTitle();
    bool isTight() const;
    void fitContent();

    IDkTabWindow* m_tab = nullptr;
    bool m_closable = true;
    bool m_selected = false;
    bool m_contentVisible = true;
    bool m_fitted = false; // the icon and the close button have their margins for the width
    bool m_tight = false;
    QString m_selectedColour;
    QString m_iconPath;
    QString m_text;
    QHBoxLayout* m_layout = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_dragSpacer = nullptr;
    QPushButton* m_closeButton = nullptr;
    DkHLine* m_leftLine = nullptr;
    DkHLine* m_rightLine = nullptr;
    QMovie* m_loading = nullptr;
};
