/*
 * Puts one fuzz input into a file, reads it back with WaveFile and traps when the outcome
 * contradicts itself. A refusal must carry one of the expected error entries; an accepted file
 * must have a format, frame count and samples that agree with one another and with the input size.
 * Accepted inputs are counted, so a caller can tell the two outcomes apart by comparing the count
 * before and after a call.
 */
#include "tests/fuzz/FuzzWaveFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"

namespace {

long accepted = 0;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A file that holds exactly the input: an anonymous memory file reached through /proc, or a
// file in the temporary folder where memory files are not available.
std::string PathHolding(const std::uint8_t* data, std::size_t size) {
    // Created once and kept open for the life of the process, since the /proc path works only
    // while the descriptor is open.
    static const int memoryFile = memfd_create("quon-fuzz-wav", MFD_CLOEXEC);
    std::string path;
    int fd = memoryFile;
    if (fd >= 0) {
        path = "/proc/self/fd/" + std::to_string(fd);
    } else {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quon-fuzz-" + std::to_string(getpid()) + ".wav";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        Check(fd >= 0);
    }
    // Drops the previous input: without it, 40 bytes written over 100 would leave 60 old ones
    // behind.
    Check(ftruncate(fd, 0) == 0);
    std::size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked, so the loop resumes at done.
        const ssize_t put = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        Check(put > 0);
        done += static_cast<std::size_t>(put);
    }
    if (fd != memoryFile) close(fd);
    return path;
}

}  // namespace

long WaveFileFuzzAccepted() { return accepted; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = PathHolding(data, size);
    WaveFile file;
    const auto wave = file.Read(path.c_str());
    if (!wave) {
        Check((file.errorEntry >= kWavCannotOpen && file.errorEntry <= kWavNoMemory) ||
              file.errorEntry == kWavNotANumber);
        return 0;
    }
    ++accepted;
    Check(file.errorEntry == 0);
    const AudioFormat& f = file.format;
    Check(f.channels == 1 || f.channels == 2);
    Check(f.bytesPerSample * 8 == (f.formatCode == kFormatFloat32 ? 32 : f.formatCode));
    Check(f.formatCode == file.formatCode);
    // Never more frames than the input holds.
    Check(static_cast<std::size_t>(file.frames) * f.channels * f.bytesPerSample <= size);
    Check(wave->count == static_cast<std::uint32_t>(file.frames));
    Check(wave->sampleRate == static_cast<float>(f.sampleRate));
    for (std::uint32_t i = 0; i < wave->count; ++i) {
        // Floats are copied as they are, but only numbers.
        if (file.formatCode == kFormatFloat32) {
            Check(std::isfinite(wave->left[i]) && std::isfinite(wave->right[i]));
            continue;
        }
        // A NaN fails these comparisons too, so integer formats need no separate test for it.
        Check(std::fabs(wave->left[i]) <= 1.0f && std::fabs(wave->right[i]) <= 1.0f);
        if (f.channels == 1) Check(wave->left[i] == wave->right[i]);
    }
    return 0;
}
