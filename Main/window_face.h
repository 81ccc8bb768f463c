#pragma once
// The face the window's texts are drawn in.

#include <QFont>

// A sans face 11 pixels high, in which the window is laid out and the
// read-out fits its fixed width: on Linux a narrow one, without it the plain
// one a pixel smaller, which fits too, drawn without OpenType shaping where
// the text needs none (linux/); on Windows its classic dialog face, or the
// one its dialogs have now (windows/). Needs the application.
QFont WindowFace();
