#pragma once
// An icon made of picture files of several sizes that reads a file only when a picture of its size is first asked
// for: Qt's own file icon decodes every file as it is added, which costs a start the time and memory of pictures
// (up to 256 x 256) that a tray of 22 pixels never shows.

#include <QIcon>
#include <QString>
#include <map>

namespace velquin::ui
{

/// `files` maps a picture's size (its width and height in pixels) to its file. Null when `files` is empty.
QIcon icon_from_files(std::map<int, QString> files);

} // namespace velquin::ui
