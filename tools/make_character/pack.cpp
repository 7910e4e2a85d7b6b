/*
 * Joins the pack builders to the command line: a name selects a builder, the builder encodes its
 * pictures through encode_png, and write_pack stores the result.
 */
#include "pack.hpp"

#include "character_packs.hpp"
#include "icon_pack.hpp"
#include "tavi_pack.hpp"

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace velquin::art
{

const std::map<std::string, PackBuilder>& pack_builders()
{
    // Built on the first call and kept for the whole run, so the returned reference and iterators
    // into it stay valid.
    static const std::map<std::string, PackBuilder> builders{
        {"tavi", build_tavi_pack},
        {"model_gf", build_model_gf_pack},
        {"source", build_source_pack},
        {"source_timed", build_source_timed_pack},
        {"live2d", build_live2d_pack},
        {"icon", build_icon_pack},
    };
    return builders;
}

QByteArray encode_png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode PNG");
    return bytes;
}

void write_pack(const std::vector<PackFile>& files, const std::string& folder)
{
    const std::filesystem::path root(folder);
    for (const PackFile& file : files) {
        const auto target = root / file.path;
        std::filesystem::create_directories(target.parent_path());
        // Truncation replaces an older file completely, and binary mode keeps the PNG bytes
        // unaltered on Windows.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.constData(), file.bytes.size());
        // Closing before the test flushes the buffer, so a full disk is noticed too.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + target.string());
    }
}

} // namespace velquin::art
