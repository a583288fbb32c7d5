// What the WebRTC link costs a process once connected and idle: two processes (this one and a
// child) meet over the loopback through pipes, then this one reads its own memory, threads and
// context switches while it waits on the link's wake-up handle. Prints JSON.
//   vandrel-bench-webrtc LIBRARY SECONDS
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "online/webrtc/webrtc_transport.h"

namespace {

using namespace vandrel::online;
using namespace std::chrono_literals;

// The link settles (candidates, keepalives begun) for this long before it is measured.
constexpr auto Settle = 3s;
constexpr Millis Step{5};

// Messages between the two processes: a length, then the bytes.
void Put(int fd, const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    if (write(fd, &size, sizeof size) != sizeof size ||
        write(fd, text.data(), size) != static_cast<ssize_t>(size)) {
        _exit(1);
    }
}

bool Get(int fd, std::string& text) {
    std::uint32_t size = 0;
    if (read(fd, &size, sizeof size) != sizeof size) {
        return false;
    }
    text.resize(size);
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = read(fd, text.data() + got, size - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The other process's candidates come on a pipe read without waiting.
void Connect(WebrtcTransport& link, int in, int out) {
    bool connected = false;
    std::string candidate;
    while (!connected) {
        while (const auto mine = link.TakeCandidate()) {
            Put(out, *mine);
        }
        while (Get(in, candidate)) {
            link.AddCandidate(candidate);
        }
        while (const auto event = link.Poll()) {
            connected |= event->kind == TransportEvent::Kind::Connected;
        }
        link.Wait(Step);
    }
}

long StatusField(const std::string& path, const std::string& name) {
    std::ifstream status(path);
    long sum = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name, 0) == 0) {
            sum += std::stol(line.substr(name.size()));
        }
    }
    return sum;
}

// Each thread's voluntary and involuntary switches, summed: how often the process woke.
long Switches(int& threads) {
    long sum = 0;
    threads = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] != '.') {
            const std::string status = std::string("/proc/self/task/") + task->d_name + "/status";
            sum += StatusField(status, "voluntary_ctxt_switches:") +
                   StatusField(status, "nonvoluntary_ctxt_switches:");
            ++threads;
        }
    }
    closedir(tasks);
    return sum;
}

void Measure(WebrtcTransport& link, const std::string& library, long rssBefore, int seconds) {
    std::this_thread::sleep_for(Settle);
    while (link.Poll()) {
    }
    int threads = 0;
    const long before = Switches(threads);
    const Time start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        link.Wait(1000ms);
        while (link.Poll()) {
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long after = Switches(threads);
    struct stat file {};
    stat(library.c_str(), &file);
    const auto path = link.Path();
    std::printf(
        "{\"library_bytes\": %lld, \"rss_before_kib\": %ld, \"rss_connected_kib\": %ld, "
        "\"threads\": %d, \"wakeups_per_s\": %.1f, \"connect_ms\": %lld}\n",
        static_cast<long long>(file.st_size), rssBefore, StatusField("/proc/self/status", "VmRSS:"),
        threads, (after - before) / elapsed,
        path ? static_cast<long long>(path->connecting.count()) : -1LL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vandrel-bench-webrtc LIBRARY SECONDS\n");
        return 2;
    }
    int toChild[2];
    int toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) {
        return 1;
    }
    const pid_t child = fork();
    const bool offering = child != 0;
    const int in = offering ? toParent[0] : toChild[0];
    const int out = offering ? toChild[1] : toParent[1];
    // Each keeps only its own ends, so that either sees the other's close.
    close(offering ? toParent[1] : toChild[1]);
    close(offering ? toChild[0] : toParent[0]);
    const long rssBefore = StatusField("/proc/self/status", "VmRSS:");
    WebrtcOptions options;
    options.loopbackOnly = true;
    WebrtcTransport link(WebrtcLibrary::Load(argv[1]), options);
    std::string answer;
    if (offering) {
        Put(out, link.CreateOffer());
        Get(in, answer);
        link.AcceptAnswer(answer);
    } else {
        std::string offer;
        Get(in, offer);
        Put(out, link.AcceptOffer(offer));
    }
    fcntl(in, F_SETFL, O_NONBLOCK);
    Connect(link, in, out);
    if (!offering) {
        // The child stays up as long as its parent measures, then goes when the pipe closes.
        std::string nothing;
        fcntl(in, F_SETFL, 0);
        Get(in, nothing);
        return 0;
    }
    Measure(link, argv[1], rssBefore, std::stoi(argv[2]));
    close(out);
    waitpid(child, nullptr, 0);
    return 0;
}
