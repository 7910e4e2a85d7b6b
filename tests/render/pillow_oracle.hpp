#pragma once
// Runs Pillow (through tests/render/pillow_reference.py) on PNG files a test wrote, to get reference outputs.

#include "render/image.hpp"
#include "temp_dir.hpp"

#include <string>
#include <vector>

namespace velquin::testing
{

/// Collects jobs, runs them in one Python process, and reads the results back.
class PillowOracle
{
public:
    /// Writes `image` as a PNG input and returns its path.
    std::string input(const render::Image& image);
    /// Writes a single-channel image (as grey RGBA) and returns its path.
    std::string input(const render::GrayImage& image);
    /// Adds a job (a JSON object text without "out"); returns the index of its result.
    std::size_t add(const std::string& job_json);
    /// Runs all jobs added since the last run; throws std::runtime_error when Python or Pillow fails.
    void run();
    /// Result of job `index` as RGBA (single-channel results come back as grey RGBA).
    render::Image result(std::size_t index) const;
    /// Result of job `index` as a single-channel image (the red channel).
    render::GrayImage grey_result(std::size_t index) const;
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::vector<std::string> pending_;
    std::vector<std::string> outputs_;
    int inputs_ = 0;
};

/// Largest absolute channel difference; -1 when the sizes differ.
int max_difference(const render::Image& a, const render::Image& b);

} // namespace velquin::testing
