#pragma once
// Choosing a list entry as a player does: a press and release on it.

#include <QListWidget>
#include <QTest>

inline void ClickEntry(QListWidget *list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(list->item(row)).center());
}
