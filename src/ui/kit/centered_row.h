#pragma once
// Places a width-limited widget in the middle of a row without an alignment flag, so that a
// wrapped text inside still gets the height it needs for its width (Qt's layouts pass heights
// for widths on only to items they stretch, not to aligned ones).
//
// Thread: main thread.

#include <QHBoxLayout>
#include <QWidget>

namespace zv {

inline QHBoxLayout* centeredRow(QWidget* content)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(content, 1000);
    row->addStretch(1);
    return row;
}

}  // namespace zv
