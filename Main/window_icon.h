#pragma once
// The program's icon, as the window shows it.

#include <QImage>

// The 64 px icon, premultiplied ARGB. It shares the pixels compiled into the
// program: nothing is decoded for it.
QImage WindowIcon();
