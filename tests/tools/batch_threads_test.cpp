// A batch renders files on several workers at once, each worker creating, preparing and
// running its own chain while the others do the same. Built with ThreadSanitizer by the
// test command (label "concurrency"), a data race anywhere on that path fails the run;
// the plain build checks that every worker's output equals a render of its own.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app.h"

namespace fs = std::filesystem;

namespace {

void WriteTone(const fs::path& path, double dHz)
{
    SF_INFO info = {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    std::vector<float> frames(48000 * 2);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = float(0.5 * std::sin(6.283185307179586 * dHz * double(i / 2) / 48000.0));
    sf_writef_float(file, frames.data(), 48000);
    sf_close(file);
}

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BatchThreads, WorkersRenderSideBySideAsAloneWould)
{
    const fs::path dir = fs::temp_directory_path() / ("quill-batch-threads-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "in");
    std::vector<std::string> args = {"render", "reverb", "+", "sharpener", "+", "stereoizer"};
    for (int i = 0; i < 4; ++i) {
        const fs::path in = dir / "in" / ("tone" + std::to_string(i) + ".wav");
        WriteTone(in, 110.0 * (i + 1));
        args.push_back(in.string());
    }
    std::vector<std::string> batch = args;
    for (const std::string& more : std::vector<std::string>{"-o", (dir / "batch").string(), "-j", "4", "-q"}) batch.push_back(more);
    ASSERT_EQ(QVRunQuillmark(batch, nullptr), 0);
    std::vector<std::string> alone = args;
    for (const std::string& more : std::vector<std::string>{"-o", (dir / "alone").string(), "-j", "1", "-q"}) alone.push_back(more);
    ASSERT_EQ(QVRunQuillmark(alone, nullptr), 0);
    for (int i = 0; i < 4; ++i) {
        const std::string name = "tone" + std::to_string(i) + ".wav";
        EXPECT_FALSE(Slurp(dir / "batch" / name).empty()) << name;
        EXPECT_EQ(Slurp(dir / "batch" / name), Slurp(dir / "alone" / name)) << name;
    }
    fs::remove_all(dir);
}

} // namespace
