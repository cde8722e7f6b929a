#include "rooms/window_parts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QValidator>
#include <algorithm>
#include <qdrawutil.h>

namespace window_parts {

int twipsToPixels(int twips, const QWidget& widget) {
    const int dpi = widget.logicalDpiX() > 0 ? widget.logicalDpiX() : 96;
    return (twips * dpi + 720) / 1440;
}

QRect twipsRect(int left, int top, int width, int height, const QWidget& widget) {
    return {twipsToPixels(left, widget), twipsToPixels(top, widget), twipsToPixels(width, widget),
            twipsToPixels(height, widget)};
}

QColor systemColour(SystemColour colour) {
    const QPalette palette = QApplication::palette();
    switch (colour) {
    case SystemColour::ButtonFace:
        return palette.color(QPalette::Button);
    case SystemColour::WindowBackground:
        return palette.color(QPalette::Base);
    case SystemColour::ActiveBorder:
        // The toolkit has no border colour of its own; the palette's mid-light
        // grey between the button face and the shadow stands for it.
        return palette.color(QPalette::Button).darker(125);
    }
    return palette.color(QPalette::Button);
}

// Labels paint their back colour as the window role, buttons as the button role.
static QPalette::ColorRole backRole(const QWidget& widget) {
    return qobject_cast<const QAbstractButton*>(&widget) ? QPalette::Button : QPalette::Window;
}

QColor backColour(const QWidget& widget) {
    return widget.palette().color(backRole(widget));
}

void setBackColour(QWidget& widget, const QColor& colour) {
    const QPalette::ColorRole role = backRole(widget);
    if (widget.palette().color(role) == colour && widget.autoFillBackground())
        return;
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

void setTextIfChanged(QAbstractButton& button, const QString& text) {
    if (button.text() != text)
        button.setText(text);
}

void setPointSizeIfChanged(QWidget& widget, int pointSize) {
    if (widget.font().pointSize() == pointSize)
        return;
    QFont font = widget.font();
    font.setPointSize(pointSize);
    widget.setFont(font);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onPress)
        onPress();
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        onClick();
    QLabel::mouseReleaseEvent(event);
}

Qt::WindowFlags fixedSizeWindowFlags(Qt::WindowType type) {
    Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (type == Qt::Window)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && onClick) {
        onClick();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

bool ClickLabel::textFits(int width) {
    if (lastFit.width != width || lastFit.text != text() || lastFit.font != font()) {
        const bool fits =
            text().contains(u'\n') || QFontMetrics(font()).horizontalAdvance(text()) <= width;
        lastFit = {text(), font(), width, fits};
    }
    return lastFit.fits;
}

void ClickLabel::paintEvent(QPaintEvent* event) {
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (textFits(area.width())) {
        QLabel::paintEvent(event);
    } else {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, static_cast<int>(alignment()),
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, area.width()));
    }
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

QColor markingColour() {
    return {128, 0, 0};
}

QColor markingTextColour() {
    return {255, 255, 255};
}

void ColourButton::setMarkedLine(int line) {
    if (marked == line)
        return;
    marked = line;
    update();
}

void ColourButton::setMiddleCutLine(int line) {
    if (middleCut == line)
        return;
    middleCut = line;
    update();
}

namespace {

// Room the raised border takes on each side of a button.
constexpr int kButtonBorder = 2;

// The button's font, made smaller until `lines` lines of it fit `height`.
QFont fontFittingLines(QFont font, int lines, int height) {
    while (QFontMetrics(font).height() * lines > height && font.pointSizeF() > 1.0)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() - 0.5));
    return font;
}

} // namespace

void ColourButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool sunken = isDown() || isChecked();
    const QBrush face(palette().color(QPalette::Button));
    qDrawWinButton(&painter, rect(), palette(), sunken, &face);

    // Line by line at the font's height (without extra leading), so that three
    // lines of a 9-point caption fit the height of a room button.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n"));
    const QStringList lines = text().split(lineBreak);
    const QRect inside =
        rect().adjusted(kButtonBorder, kButtonBorder, -kButtonBorder, -kButtonBorder);
    const QFont fitting = fontFittingLines(font(), static_cast<int>(lines.size()), inside.height());
    const QFontMetrics metrics(fitting);
    const int lineHeight = metrics.height();
    const int shift = sunken ? 1 : 0;
    int top = (height() - lineHeight * static_cast<int>(lines.size())) / 2 + shift;
    const QColor textColour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    for (int n = 0; n < lines.size(); ++n) {
        QFont lineFont = fitting;
        lineFont.setItalic(n == marked);
        painter.setFont(lineFont);
        const QRect lineRect(inside.left() + shift, top, inside.width(), lineHeight);
        if (n == marked)
            painter.fillRect(lineRect.adjusted(-shift, 0, 0, 0), markingColour());
        painter.setPen(n == marked ? markingTextColour() : textColour);
        const Qt::TextElideMode cut = n == middleCut ? Qt::ElideMiddle : Qt::ElideRight;
        const QString shown = QFontMetrics(lineFont).elidedText(lines.at(n), cut, inside.width());
        painter.drawText(lineRect, Qt::AlignCenter, shown);
        top += lineHeight;
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

namespace {

// Line breaks: the control characters that end a line, and the two separators of
// lines and paragraphs.
bool isLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
           c == QChar(0x2028) || c == QChar(0x2029);
}

bool isControlOrLineBreak(QChar c) {
    return c.category() == QChar::Other_Control || isLineBreak(c);
}

// What a single-line box keeps of inserted text: its first line that holds more
// than control characters, without any control character.
QString firstLineOf(const QString& inserted) {
    QString line;
    for (const QChar c : inserted) {
        if (isLineBreak(c)) {
            if (!line.isEmpty())
                break;
            continue;
        }
        if (c.category() != QChar::Other_Control)
            line.append(c);
    }
    return line;
}

void removeHalfPairs(QString& input, int& position) {
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
        const QChar c = input.at(i);
        const bool pairedHigh =
            c.isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate();
        const bool pairedLow = c.isLowSurrogate() && i > 0 && input.at(i - 1).isHighSurrogate();
        if (c.isSurrogate() && !pairedHigh && !pairedLow) {
            input.remove(i, 1);
            if (position > i)
                --position;
        }
    }
}

// Keeps a one-line box to one line of visible text. Text put in by any way
// (typed, pasted, dropped, an input method) that holds a line break keeps only its
// first non-empty line, so a copied spreadsheet cell "101\n" gives "101"; tabs and
// the other control codes are left out. A name or address with a hidden line break
// would never match what the cashier sends and would break the grid's caption.
// Also takes out a half of a surrogate pair, which the box's length limit leaves
// when it cuts an emoji in two.
class OneLineValidator : public QValidator {
  public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override {
        if (std::any_of(input.cbegin(), input.cend(), isControlOrLineBreak))
            keepFirstLineOfInsertion(input, position);
        removeHalfPairs(input, position);
        accepted = input;
        return Acceptable;
    }

  private:
    // The inserted part is what differs from the text accepted last.
    void keepFirstLineOfInsertion(QString& input, int& position) const {
        const qsizetype shorter = std::min(input.size(), accepted.size());
        qsizetype prefix = 0;
        while (prefix < shorter && input.at(prefix) == accepted.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               input.at(input.size() - 1 - suffix) == accepted.at(accepted.size() - 1 - suffix))
            ++suffix;
        QString before = input.left(prefix);
        QString after = input.right(suffix);
        before.removeIf(isControlOrLineBreak);
        after.removeIf(isControlOrLineBreak);
        const QString kept = firstLineOf(input.mid(prefix, input.size() - prefix - suffix));
        input = before + kept + after;
        position = static_cast<int>(before.size() + kept.size());
    }

    // The text as the box holds it after the last validation.
    mutable QString accepted;
};

} // namespace

void limitTextBox(QLineEdit& box, int count) {
    box.setMaxLength(count);
    box.setValidator(new OneLineValidator(&box));
}

PickOnlyComboBox::PickOnlyComboBox(std::function<QStringList()> entries, QWidget* parent)
    : QComboBox(parent), entries(std::move(entries)) {
    // Editable, so that it can show a text that is not (yet) in its list, but the
    // text itself cannot be typed into.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(this, &QComboBox::activated, this, [this](int index) {
        if (onPick)
            onPick(itemText(index));
    });
}

void PickOnlyComboBox::fillListKeepingText() {
    const QString shown = currentText();
    clear();
    addItems(entries());
    setCurrentIndex(findText(shown));
    if (currentText() != shown)
        setEditText(shown);
}

void PickOnlyComboBox::focusInEvent(QFocusEvent* event) {
    if (entries && count() <= 2)
        fillListKeepingText();
    QComboBox::focusInEvent(event);
}

void PickOnlyComboBox::selectShownEntry() {
    const int entry = findText(currentText());
    if (entry >= 0 && entry != currentIndex())
        setCurrentIndex(entry);
}

void PickOnlyComboBox::showPopup() {
    selectShownEntry();
    QComboBox::showPopup();
}

void PickOnlyComboBox::keyPressEvent(QKeyEvent* event) {
    // Characters are swallowed; keys without text (arrows, page keys) still move
    // through the list as a pick.
    if (!event->text().isEmpty()) {
        event->accept();
        return;
    }
    selectShownEntry();
    QComboBox::keyPressEvent(event);
}

void PickOnlyComboBox::wheelEvent(QWheelEvent* event) {
    // A turn of the wheel while the pointer passes over the box must not change a
    // setting.
    event->ignore();
}

bool PickOnlyComboBox::eventFilter(QObject* watched, QEvent* event) {
    // A click on the read-only text opens the list, as on a drop-down list. It
    // opens at the release: opened at the press, the release that follows would
    // land on the open list and close it again.
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            setFocus(Qt::MouseFocusReason);
            return true;
        case QEvent::MouseButtonRelease:
            if (lineEdit()->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                showPopup();
            return true;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

QStringList numberTexts(int last) {
    QStringList texts;
    for (int n = 1; n <= last; ++n)
        texts << QString::number(n);
    return texts;
}

} // namespace window_parts
