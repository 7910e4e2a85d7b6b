#pragma once

#include <QByteArray>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QImage;

namespace velquin::art
{

/// One file of an artwork pack: its path relative to the pack folder and its exact bytes.
struct PackFile {
    std::string path;
    QByteArray bytes;
};

using PackBuilder = std::function<std::vector<PackFile>()>;

/// Every pack this tool can draw, by the name given to `--pack`.
const std::map<std::string, PackBuilder>& pack_builders();

/// Encodes an image as PNG bytes. Qt's encoder writes no time stamp, so equal images give equal bytes.
QByteArray encode_png(const QImage& image);

/// Writes the files under `folder`, creating sub-folders. Throws std::runtime_error naming the file that failed.
void write_pack(const std::vector<PackFile>& files, const std::string& folder);

} // namespace velquin::art
