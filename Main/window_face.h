#pragma once
// The face the window's texts are drawn in.

#include <QFont>

// A narrow sans face 11 pixels high, in which the window is laid out and the
// read-out fits its fixed width; without that face, the plain one a pixel
// smaller, which fits too; drawn without OpenType shaping where the text
// needs none. Needs the application.
QFont WindowFace();
