#pragma once
// Small pieces that the main window and the settings window share: positions in
// twips, the system colours the windows use, back colours of controls, and three
// controls with the behaviour the windows need (labels that report presses,
// buttons that show a flat back colour, drop-down lists that only offer picking).

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace window_parts {

// Twips (1/1440 inch) in pixels of the widget's screen: 15 twips a pixel at 96 DPI,
// scaled with the screen's logical DPI.
int twipsToPixels(int twips, const QWidget& widget);
QRect twipsRect(int left, int top, int width, int height, const QWidget& widget);

enum class SystemColour {
    ButtonFace,       // face of ordinary buttons
    WindowBackground, // background of text areas, white in most palettes
    ActiveBorder,     // border of the active window, a light grey
};
QColor systemColour(SystemColour colour);

// The back colour of a label or button.
QColor backColour(const QWidget& widget);
// Changes the back colour; does nothing when it already is that colour, so that
// a refresh that repeats itself every few milliseconds repaints nothing.
void setBackColour(QWidget& widget, const QColor& colour);

// Changes a widget only when the new value differs, for the same reason.
void setTextIfChanged(QAbstractButton& button, const QString& text);
void setPointSizeIfChanged(QWidget& widget, int pointSize);

// Window flags for a window of fixed size: a title with a close button (and a
// minimise button for a main window), no maximise button, which could do nothing.
Qt::WindowFlags fixedSizeWindowFlags(Qt::WindowType type);

// A label that reports mouse presses (at the press) and clicks (at the release
// inside the label). A caption wider than the label keeps its start and ends in
// "…". Given the focus (a focus policy), Space and Enter click it too.
class ClickLabel : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> onPress;
    std::function<void()> onClick;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool textFits(int width);

    // Whether the text fitted, for the text, font and width it was measured with:
    // the link lamps are repainted at every change of colour, their text never
    // changes, and measuring it costs more than drawing it.
    struct Fit {
        QString text;
        QFont font;
        int width = -1;
        bool fits = false;
    } lastFit;
};

// A button drawn flat in its back colour with a raised border, its caption
// centred line by line, so that the colour shows exactly and three lines fit.
// A line wider than the button keeps its start and ends in "…" (one chosen line
// keeps both ends instead); lines that together are higher than the button are
// drawn in a smaller font, so that none is cut off.
class ColourButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

    // Draws line `line` (from 0) of the caption as a warning: in italics, in the
    // marking text colour on a band of the marking colour across the button, so
    // that it reads on every back colour and shows even when the line is empty;
    // -1 marks none.
    void setMarkedLine(int line);
    int markedLine() const { return marked; }
    // Line `line` of the caption, when too wide, is cut in the middle, so that its
    // end stays visible (the controller number at the end of an address); -1: none.
    void setMiddleCutLine(int line);

    // What the room grid last coloured the button for, so that it can tell a
    // button whose room or state changed since.
    struct ColouredFor {
        int room = 0;
        std::int32_t state = 0;
        bool operator==(const ColouredFor&) const = default;
    };
    std::optional<ColouredFor> colouredFor;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int marked = -1;
    int middleCut = -1;
};

// The band and the text of a marked caption line: white on a dark red, more than
// 4.5:1 apart, whatever the button's back colour.
QColor markingColour();
QColor markingTextColour();

// Keeps a text box to one line of `count` characters (UTF-16 code units) without
// ever keeping half of a surrogate pair: text typed or pasted beyond the limit is
// cut, and an emoji that does not fit whole is left out. Pasted text keeps its
// first non-empty line; no control character (line break, tab, other C0 and C1
// codes) enters the box.
void limitTextBox(QLineEdit& box, int count);

// A drop-down list whose value can only be picked, never typed: typing is
// swallowed and the wheel does not scroll through the values. The list is built
// by `entries` when the box gets the focus while it holds at most two entries, so
// it is built once; the shown text stays what it was. A box without `entries`
// keeps the list it is given.
class PickOnlyComboBox : public QComboBox {
  public:
    explicit PickOnlyComboBox(std::function<QStringList()> entries = {}, QWidget* parent = nullptr);

    // Called when the operator picks an entry, from the list or with the arrow keys.
    std::function<void(const QString&)> onPick;

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public:
    // Opens the list with the shown value as its current entry.
    void showPopup() override;

  private:
    void fillListKeepingText();
    // Makes the entry equal to the shown text the current one, so that the open
    // list and the arrow keys start from the value shown.
    void selectShownEntry();

    std::function<QStringList()> entries;
};

// "1" to "last" as texts.
QStringList numberTexts(int last);

} // namespace window_parts
