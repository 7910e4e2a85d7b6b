/*
 * Gets reference pictures from Pillow by way of files: inputs go out as PNG, jobs as one JSON
 * object per line, and the outputs are decoded from PNG again. add() only queues a job and fixes
 * its output path, run() hands the queue to one Python process, and a result can be read only
 * after that run. All files share one temporary folder and are kept apart by running numbers.
 */
#include "pillow_oracle.hpp"

#include "render/png_io.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velquin::testing
{

namespace
{

std::string script_path()
{
    // The environment variable wins over the folder compiled in, so a test binary can use a source
    // tree at another place.
    if (const char* source = std::getenv("VELQUIN_SOURCE_DIR")) {
        return std::string(source) + "/tests/render/pillow_reference.py";
    }
    return std::string(VELQUIN_RENDER_TEST_DIR) + "/pillow_reference.py";
}

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
} // test paths hold no quotes

} // namespace

std::string PillowOracle::input(const render::Image& image)
{
    std::string path = dir_.child("in" + std::to_string(inputs_++) + ".png");
    render::encode_png(image, path);
    return path;
}

std::string PillowOracle::input(const render::GrayImage& image)
{
    render::Image rgba(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t v = image.at(x, y);
            rgba.set_pixel(x, y, {v, v, v, 255});
        }
    }
    return input(rgba);
}

std::size_t PillowOracle::add(const std::string& job_json)
{
    const std::size_t index = outputs_.size();
    const std::string out = dir_.child("out" + std::to_string(index) + ".png");
    outputs_.push_back(out);
    std::string job = job_json;
    // Goes in before the last brace: {"op": "decode"} becomes {"op": "decode", "out": "..."}. The
    // leading comma needs a job with at least one member.
    job.insert(job.rfind('}'), ", \"out\": \"" + out + "\"");
    pending_.push_back(job);
    return index;
}

void PillowOracle::run()
{
    const std::string jobs = dir_.child("jobs" + std::to_string(outputs_.size()) + ".jsonl");
    {
        // The inner block closes the stream, so the jobs are flushed to disk before Python opens
        // the file.
        std::ofstream f(jobs);
        for (const std::string& job : pending_) {
            f << job << '\n';
        }
    }
    // Only the queue is emptied; outputs_ keeps growing, so indices from earlier runs stay valid.
    pending_.clear();
    const std::string command = "/usr/bin/python3 " + quoted(script_path()) + " " + quoted(jobs);
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("Pillow reference script failed: " + command);
    }
}

render::Image PillowOracle::result(std::size_t index) const
{
    return render::decode_png(outputs_.at(index));
}

render::GrayImage PillowOracle::grey_result(std::size_t index) const
{
    const render::Image rgba = result(index);
    render::GrayImage out(rgba.width(), rgba.height());
    for (int y = 0; y < rgba.height(); ++y) {
        for (int x = 0; x < rgba.width(); ++x) {
            out.at(x, y) = rgba.pixel(x, y).r;
        }
    }
    return out;
}

int max_difference(const render::Image& a, const render::Image& b)
{
    if (a.width() != b.width() || a.height() != b.height()) {
        return -1;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a.byte_size(); ++i) {
        const int d = std::abs(int{a.data()[i]} - int{b.data()[i]});
        worst = d > worst ? d : worst;
    }
    return worst;
}

} // namespace velquin::testing
