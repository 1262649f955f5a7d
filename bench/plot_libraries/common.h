// Shared data + timing helpers for the plot-cost measurement.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <dirent.h>
#include <unistd.h>

// Generates reproducible noisy curves and supplies the timing and process-counting helpers that
// the plot benchmarks share. makeData() returns the curves already reduced to two points per pixel
// column. timeIt() runs a drawing callback, passes the frame times to stats() and prints one
// aligned result line. The two counters read /proc, so they need a Linux-style proc filesystem.
constexpr int W = 1200, H = 600;
constexpr int NCURVE = 3;
constexpr int NPT = 2 * W;          // min+max per pixel column
constexpr double X0 = 0.0, X1 = 10.0, Y0 = -1.5, Y1 = 1.5;
// FRAMES is read during static initialisation and serves as the default frame count of timeIt().
// It must be at least 1, because stats() indexes into the samples.
constexpr int WARM = 20; static int FRAMES = getenv("FRAMES") ? atoi(getenv("FRAMES")) : 200;

struct Data {
    std::vector<double> x[NCURVE], y[NCURVE];
};

// sine + noise, decimated to min/max per pixel column (10 raw samples/column)
inline Data makeData() {
    Data d;
    // The fixed seed repeats the same noise on each run. One generator feeds the curves in turn,
    // so changing the loop order or the sample count changes the data.
    std::mt19937 rng(12345);
    std::normal_distribution<double> noise(0.0, 0.12);
    const int raw = 10;
    for (int c = 0; c < NCURVE; ++c) {
        d.x[c].resize(NPT);
        d.y[c].resize(NPT);
        for (int col = 0; col < W; ++col) {
            double mn = 1e9, mx = -1e9;
            for (int k = 0; k < raw; ++k) {
                double t = X0 + (X1 - X0) * (col + k / double(raw)) / W;
                double v = (0.9 - 0.2 * c) * std::sin(2 * M_PI * (0.7 + 0.45 * c) * t + c) + noise(rng);
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            // Both points sit at the column centre, so the polyline draws a vertical stroke from
            // minimum to maximum before moving on. Column 0 gives x = 10 * 0.5 / 1200, about
            // 0.0042, twice.
            double t = X0 + (X1 - X0) * (col + 0.5) / W;
            d.x[c][2 * col] = t;     d.y[c][2 * col] = mn;
            d.x[c][2 * col + 1] = t; d.y[c][2 * col + 1] = mx;
        }
    }
    return d;
}

struct Stats { double median, worst, mean; };

// Takes a copy so that sorting leaves the caller's samples in order. With an even count the median
// is the upper middle value: 200 samples give index 100. An empty vector is not allowed.
inline Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double s = 0; for (double a : v) s += a;
    return {v[v.size() / 2], v.back(), s / v.size()};
}

// Time fn(): WARM warm-ups then FRAMES measured frames, ms each.
inline Stats timeIt(const char* name, const std::function<void()>& fn, int frames = FRAMES) {
    using clk = std::chrono::steady_clock;
    for (int i = 0; i < WARM; ++i) fn();
    std::vector<double> ms;
    ms.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        auto t0 = clk::now();
        fn();
        auto t1 = clk::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    Stats s = stats(ms);
    std::printf("%-48s median %8.3f ms  worst %8.3f ms  mean %8.3f ms  (n=%d)\n", name, s.median, s.worst, s.mean, frames);
    std::fflush(stdout);
    return s;
}

// count direct child processes of this process (to detect spawned viewers)
inline int countChildren() {
    int n = 0;
    pid_t me = getpid();
    DIR* d = opendir("/proc");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string p = std::string("/proc/") + e->d_name + "/stat";
        FILE* f = std::fopen(p.c_str(), "r");
        // A process can exit between the directory read and this open, so a failed open is skipped
        // and not treated as an error.
        if (!f) continue;
        int pid, ppid; char comm[256], st;
        if (std::fscanf(f, "%d %255s %c %d", &pid, comm, &st, &ppid) == 4 && ppid == me) ++n;
        std::fclose(f);
    }
    closedir(d);
    return n;
}

// threads in this process
inline int countThreads() {
    // Each numeric entry under task is one thread; the dot test drops "." and "..". As in
    // countChildren(), -1 means the directory could not be opened.
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    while (dirent* e = readdir(d)) if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}
