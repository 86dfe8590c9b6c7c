// Process entry of the recorder: the demonstration on the simulated platform (app/recording.h), its
// frames piped as raw pictures into one ffmpeg that writes every video asked for. No display,
// no window, no real time: the whole run is recorded in a few seconds.
//
//   trajectory_record [--rate FPS] [--keys TIMELINE] [--length SECONDS] [--stills DIR]
//                     [--lossless FILE.mov] [--webm FILE.webm]
//
// --lossless: QuickTime Animation (RLE), every frame exactly the picture; --webm: VP8 at 1 Mbit/s.
// --stills DIR: the picture shown as each entry of the timeline is pressed, as DIR/key-N.ppm
// (N from 1). --length: stop after that many seconds instead of at the program's end.
// Prints the frames, the length on the test clock and each press's moment, one per line:
//   frames <count>
//   length_ms <ms>
//   key <N> <ms>
// Every file is written under a temporary name in its own folder and renamed when complete.
// Any failure (a bad argument, ffmpeg missing or failing, a folder that cannot be written, a
// full disk) prints one line and exits with code 1, leaving no file under a final name.
#include "app/recording.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A file being written: its temporary name beside the final one, removed unless completed.
struct PendingFile {
    std::string path;
    std::string temporary;
};
std::vector<PendingFile> pending;
// The same names for the signal handler, which may not touch the vector's strings' memory
// while they change: filled once, before anything is written.
constexpr int MAX_PENDING = 64;
const char* pending_names[MAX_PENDING];
int pending_count = 0;

void remove_pending_files()
{
    for (const PendingFile& file : pending)
        unlink(file.temporary.c_str());
}

void on_signal(int signal_number)
{
    for (int i = 0; i < pending_count; ++i)
        unlink(pending_names[i]);
    _exit(128 + signal_number);
}

[[noreturn]] void fail(const std::string& message)
{
    remove_pending_files();
    std::fprintf(stderr, "trajectory_record: %s\n", message.c_str());
    std::exit(1);
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reserves a temporary name beside path: created empty here, so an unwritable folder is found
// before the run, and filled later (by ffmpeg, or by write_still).
void reserve(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temporary =
        folder_of(path) + "/." + name + "." + std::to_string(getpid()) + ".part";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) fail("cannot write into " + folder_of(path) + ": " + std::strerror(errno));
    close(fd);
    pending.push_back({path, temporary});
}

void complete(const PendingFile& file)
{
    if (rename(file.temporary.c_str(), file.path.c_str()) != 0)
        fail("cannot rename " + file.temporary + " to " + file.path + ": " + std::strerror(errno));
}

struct Encoder {
    pid_t pid = -1;
    int input = -1;       // the pipe into ffmpeg's standard input
    FILE* log = nullptr;  // ffmpeg's standard error
};

// ": " and the last line ffmpeg wrote, or nothing when it wrote none.
std::string last_line_of(FILE* log)
{
    std::string text;
    if (log != nullptr) {
        std::rewind(log);
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, log)) > 0)
            text.append(buffer, got);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const size_t cut = text.find_last_of("\r\n");
    text = cut == std::string::npos ? text : text.substr(cut + 1);
    return text.empty() ? "" : ": " + text;
}

Encoder start_ffmpeg(int rate, const std::vector<std::string>& outputs)
{
    std::vector<std::string> arguments = {
        "ffmpeg",      "-loglevel",
        "error",       "-y",
        "-f",          "rawvideo",
        "-pix_fmt",    "bgr0",
        "-video_size", std::to_string(RECORDING_WIDTH) + "x" + std::to_string(RECORDING_HEIGHT),
        "-framerate",  std::to_string(rate),
        "-i",          "pipe:0"};
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Encoder encoder;
    int pipe_ends[2];
    encoder.log = std::tmpfile();
    if (encoder.log == nullptr || pipe2(pipe_ends, O_CLOEXEC) != 0)
        fail(std::string("cannot start ffmpeg: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(encoder.log), 2);
    const int error = posix_spawnp(&encoder.pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[0]);
    if (error != 0)
        fail(std::string("cannot run ffmpeg: ") + std::strerror(error) +
             (error == ENOENT ? " (install the ffmpeg package)" : ""));
    encoder.input = pipe_ends[1];
    return encoder;
}

// Waits for ffmpeg and turns anything but success into one line.
void finish_ffmpeg(Encoder& encoder)
{
    if (encoder.input >= 0) close(encoder.input);
    encoder.input = -1;
    int status = 0;
    while (waitpid(encoder.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    if (WIFSIGNALED(status))
        fail("ffmpeg was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
             strsignal(WTERMSIG(status)) + ")" + last_line_of(encoder.log));
    fail("ffmpeg failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")" +
         last_line_of(encoder.log));
}

bool write_all(int fd, const void* data, size_t bytes)
{
    const auto* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t done = write(fd, at, bytes);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        at += done;
        bytes -= size_t(done);
    }
    return true;
}

// A picture as a binary PPM (RGB), under its temporary name.
bool write_still(const std::string& temporary, const uint32_t* pixels, std::string* error)
{
    FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
        std::fprintf(file, "P6\n%d %d\n255\n", RECORDING_WIDTH, RECORDING_HEIGHT);
        std::vector<unsigned char> row(size_t{RECORDING_WIDTH} * 3);
        for (int y = 0; ok && y < RECORDING_HEIGHT; ++y) {
            for (int x = 0; x < RECORDING_WIDTH; ++x) {
                const uint32_t colour = pixels[y * RECORDING_WIDTH + x];
                row[size_t(x) * 3] = static_cast<unsigned char>(colour >> 16);
                row[size_t(x) * 3 + 1] = static_cast<unsigned char>(colour >> 8);
                row[size_t(x) * 3 + 2] = static_cast<unsigned char>(colour);
            }
            ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
        }
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return ok;
}

[[noreturn]] void usage(const std::string& problem)
{
    fail(problem + " (usage: trajectory_record [--rate FPS] [--keys TIMELINE] [--length SECONDS]"
                   " [--stills DIR] [--lossless FILE.mov] [--webm FILE.webm])");
}

}  // namespace

int main(int argc, char** argv)
{
    RecordingOptions options;
    std::string error;
    std::string lossless, webm, stills;
    std::string keys = DEFAULT_KEYS;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) usage("missing value after " + argument);
        const std::string value = argv[++i];
        if (argument == "--rate") {
            if (!parse_frame_rate(value, &options.rate, &error)) fail(error);
        } else if (argument == "--keys") {
            keys = value;
        } else if (argument == "--length") {
            if (!parse_seconds(value, &options.length_ms, &error)) fail(error);
        } else if (argument == "--stills") {
            stills = value;
        } else if (argument == "--lossless") {
            lossless = value;
        } else if (argument == "--webm") {
            webm = value;
        } else {
            usage("unknown argument " + argument);
        }
    }
    if (!parse_key_timeline(keys, &options.keys, &error)) fail(error);
    if (lossless.empty() && webm.empty()) usage("no video asked for");
    if (options.keys.size() > size_t{MAX_PENDING} - 2) fail("too many key entries");

    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> outputs;
    if (!lossless.empty()) {
        reserve(lossless);
        // Run-length coding of the lines that changed since the frame before: exact RGB, and
        // fast for a picture that changes a little at a time (FFV1, which codes every frame
        // whole, took five times as long).
        outputs.insert(outputs.end(), {"-f", "mov", "-c:v", "qtrle", pending.back().temporary});
    }
    if (!webm.empty()) {
        reserve(webm);
        // The real-time mode encodes the run in a few seconds and loses nothing against the
        // good-quality mode at these pictures (50 dB against the exact frames either way),
        // which took four times as long. One thread: the encoder's threads wait for each
        // other by spinning, and on a busy machine two took up to four times as long as one.
        // Macroblocks that did not change are skipped (static-thresh), most of every frame.
        outputs.insert(outputs.end(),
                       {"-f", "webm", "-c:v", "libvpx", "-pix_fmt", "yuv420p", "-b:v", "1M",
                        "-deadline", "realtime", "-cpu-used", "8", "-threads", "1",
                        "-static-thresh", "100", pending.back().temporary});
    }
    if (!stills.empty())
        for (size_t i = 0; i < options.keys.size(); ++i)
            reserve(stills + "/key-" + std::to_string(i + 1) + ".ppm");
    for (const PendingFile& file : pending)
        pending_names[pending_count++] = file.temporary.c_str();
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);

    Encoder encoder = start_ffmpeg(options.rate, outputs);
    const size_t frame_bytes = size_t{RECORDING_WIDTH} * RECORDING_HEIGHT * 4;
    options.write_frame = [&](const uint32_t* pixels) {
        return write_all(encoder.input, pixels, frame_bytes);
    };
    const size_t first_still = pending.size() - (stills.empty() ? 0 : options.keys.size());
    options.key_pressed = [&](size_t index, const uint32_t* pixels) {
        return stills.empty() ||
               write_still(pending[first_still + index].temporary, pixels, &error);
    };

    const RecordingResult result = record_demonstration(options);
    // ffmpeg's own account comes first: a refused frame means it stopped reading.
    finish_ffmpeg(encoder);
    if (!result.ok) fail(result.error.empty() ? error : result.error);
    if (result.frames == 0) fail("the recording holds no frame");
    if (!stills.empty() && result.key_times_ms.size() < options.keys.size()) {
        // Entries never reached (the length ended the recording first) leave no picture.
        for (size_t i = first_still + result.key_times_ms.size(); i < pending.size(); ++i)
            unlink(pending[i].temporary.c_str());
        pending.resize(first_still + result.key_times_ms.size());
    }
    // ffmpeg's exit status alone is not enough: an empty file has been seen with status 0.
    for (size_t i = 0; i < first_still; ++i) {
        struct stat written {};
        if (stat(pending[i].temporary.c_str(), &written) != 0 || written.st_size == 0)
            fail("ffmpeg wrote nothing to " + pending[i].path + last_line_of(encoder.log));
    }
    for (const PendingFile& file : pending)
        complete(file);
    pending.clear();

    std::printf("frames %lld\nlength_ms %lld\n", static_cast<long long>(result.frames),
                static_cast<long long>(result.length_ms));
    for (size_t i = 0; i < result.key_times_ms.size(); ++i)
        std::printf("key %zu %lld\n", i + 1, static_cast<long long>(result.key_times_ms[i]));
    return 0;
}
