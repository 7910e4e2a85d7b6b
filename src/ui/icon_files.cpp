/*
 * Builds an icon from a map of sizes to file paths and decodes a picture only when one is needed.
 * Painting turns the target rectangle into device pixels and then uses the same lookup as a direct
 * pixmap request: pick a file, load it into the engine's cache, scale the result.
 */
#include "ui/icon_files.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>
#include <utility>

namespace velquin::ui
{

namespace
{

class FileIconEngine : public QIconEngine
{
public:
    explicit FileIconEngine(std::map<int, QString> files)
        : files_(std::move(files))
    {
    }

    QIconEngine* clone() const override { return new FileIconEngine(*this); }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int wanted = std::max(size.width(), size.height());
        // The smallest picture at least as large, else the largest: scaled down, never up where avoidable.
        auto file = files_.lower_bound(wanted);
        // Stepping back from the end needs a non-empty map, which icon_from_files ensures. With
        // sizes 16 and 32, a wanted 22 takes 32, and a wanted 48 falls back to 32.
        if (file == files_.end()) {
            file = std::prev(files_.end());
        }
        // Keyed by the file's size, not the wanted one, so requests for 20 and 22 share one
        // decode. A file that fails to load stays null and is tried again on the next request.
        QPixmap& loaded = loaded_[file->first];
        if (loaded.isNull()) {
            loaded = QPixmap(file->second);
        }
        if (loaded.isNull()) {
            return {};
        }
        // One look for every mode and state: the tray shows the icon as it is.
        return loaded.size() == size ? loaded : loaded.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const auto& [size, file] : files_) {
            sizes.append(QSize(size, size));
        }
        return sizes;
    }

    QString key() const override { return QStringLiteral("velquin-files"); }

private:
    std::map<int, QString> files_;
    std::map<int, QPixmap> loaded_;
};

} // namespace

QIcon icon_from_files(std::map<int, QString> files)
{
    if (files.empty()) {
        return {};
    }
    // The icon takes ownership of the engine.
    return QIcon(new FileIconEngine(std::move(files)));
}

} // namespace velquin::ui
