#include "platform/message_box.h"

#include "platform/log_categories.h"
#include "platform/window_system.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

namespace platform {
namespace {
std::function<void(const QString&)> messageRecorder;
QString title;
QPointer<QWidget> boxOwner;

// Room beside the caption for the window manager's buttons and borders.
constexpr int kTitleBarExtra = 160;

// A message box is only as wide as its text; a short text would leave too little
// room for the caption, which the window manager then cuts. A spacer in the box's
// layout keeps it wide enough for the whole caption.
void widenForCaption(QMessageBox& box, const QString& caption) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int width = box.fontMetrics().horizontalAdvance(caption) + kTitleBarExtra;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The caption is the application's title, which the main window sets as it loads,
// unless the caller names another.
QMessageBox* makeBox(const QString& text, const QString& caption = applicationTitle()) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, boxOwner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    widenForCaption(*box, caption);
    return box;
}

// A box nobody can see would wait for ever for its OK (a service would never
// start): its words go to the log instead, and it counts as answered.
void logUnseenBox(const QString& text, const QString& caption) {
    qCWarning(logWindows).noquote()
        << QStringLiteral("message box \"%1\": \"%2\", answered OK at once: nobody can see it")
               .arg(caption, text);
}
} // namespace

void setApplicationTitle(const QString& text) {
    title = text;
}

QString applicationTitle() {
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void setMessageBoxOwner(QWidget* owner) {
    boxOwner = owner;
}

void messageBox(const QString& text) {
    messageBox(text, applicationTitle());
}

void messageBox(const QString& text, const QString& caption) {
    if (messageRecorder) {
        messageRecorder(text);
        return;
    }
    if (!windowsSeen()) {
        logUnseenBox(text, caption);
        return;
    }
    makeBox(text, caption)->exec();
}

QPointer<QObject> messageBoxNonModal(const QString& text) {
    if (messageRecorder) {
        messageRecorder(text);
        return nullptr;
    }
    if (!windowsSeen()) {
        logUnseenBox(text, applicationTitle());
        return nullptr;
    }
    auto* box = makeBox(text);
    box->setModal(false);
    // It comes while the operator may be typing (a room name, a setting): shown
    // without taking the keyboard, the keys keep going where they were typed.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->show();
    return box;
}

TestSeam messageBoxRecorderForTest(std::function<void(const QString&)> recorder) {
    return replaceForTest(messageRecorder, std::move(recorder));
}

} // namespace platform
