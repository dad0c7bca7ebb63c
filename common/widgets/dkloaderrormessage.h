#pragma once

#include <QWidget>

class QLabel;

/**
 * The words of an error page: a short sentence a user understands, and below it, in small
 * text, the engine's code for support. Both wrap to the width the page gives (at most
 * maxWidth) and the widget is as tall as the two need, so the whole text shows at every
 * width and scale; layOut(width) sets that size.
 */
class DkLoadErrorMessage final : public QWidget {
    Q_OBJECT

public:
    /** maxWidth and minHeight in device-independent pixels at 96 dpi (scaled here). */
    DkLoadErrorMessage(QWidget* parent, int maxWidth, int minHeight);

    /** The sentence for an engine error code, by its class (see the table in the source). */
    static QString sentenceFor(int errorCode);
    /** The small text: the engine's own text and its code, e.g. "net::ERR_TIMED_OUT (-7)". */
    static QString detailFor(int errorCode, const QString& engineText);

    /** A load error: its sentence and its code. */
    void setLoadError(int errorCode, const QString& engineText);
    /** Any other message; detail empty hides the small text. */
    void setTexts(const QString& sentence, const QString& detail = QString());
    QString sentence() const;
    QString detail() const;

    /** Fixes the widget's size for an available width: its own width capped, the height the texts need. */
    void layOut(int availableWidth);

private:
    QLabel* m_sentence = nullptr;
    QLabel* m_detail = nullptr;
    int m_maxWidth = 0;
    int m_minHeight = 0;
};
