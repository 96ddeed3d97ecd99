#pragma once

#include <QEvent>
#include <QObject>

// Counts the events of one type that the objects it is installed on receive; lets them through.
class CEventCounter : public QObject
{
public:
    explicit CEventCounter(QEvent::Type Type);

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

    int Count = 0;

private:
    QEvent::Type type;
};
