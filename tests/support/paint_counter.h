#pragma once
// Counts the paint events each widget of the application receives for as long as
// it lives, so that a test can tell what a change repainted.

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QWidget>

class PaintCounter : public QObject {
  public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int total() const {
        int sum = 0;
        for (const int count : counts)
            sum += count;
        return sum;
    }
    // The widgets that were painted, and how often.
    const QHash<const QObject*, int>& perWidget() const { return counts; }
    void clear() { counts.clear(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++counts[watched];
        return false;
    }

  private:
    QHash<const QObject*, int> counts;
};
