// Counts the frames the real program presents, for scripts/bench.sh: loaded
// into corvala with LD_PRELOAD, it stands in front of SDL_RenderPresent,
// passes every call on to SDL's own and, when the process exits, writes one
// line to the file named by CORVALA_PRESENT_COUNT:
//   <renderer> <frames> <seconds> <cpu seconds>
// the renderer's name as SDL reports it, the frames presented, the wall time
// from the first frame to exit, and the CPU time the whole process (all its
// threads, the renderer's included) used over that time. The program itself
// is unchanged and knows nothing of this. Linux only (RTLD_NEXT).
#include <SDL.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

using PresentFn = void (*)(SDL_Renderer*);

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

struct Count {
    long frames = 0;
    double firstWall = 0;
    double firstCpu = 0;
    char renderer[64] = "unknown";

    ~Count() {
        const char* path = std::getenv("CORVALA_PRESENT_COUNT");
        if (path == nullptr || frames == 0) return;
        std::FILE* out = std::fopen(path, "w");
        if (out == nullptr) return;
        std::fprintf(out, "%s %ld %.3f %.3f\n", renderer, frames, WallSeconds() - firstWall,
                     CpuSeconds() - firstCpu);
        std::fclose(out);
    }
};

Count count;

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto present = reinterpret_cast<PresentFn>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    if (count.frames++ == 0) {
        count.firstWall = WallSeconds();
        count.firstCpu = CpuSeconds();
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr) {
            std::snprintf(count.renderer, sizeof count.renderer, "%s", info.name);
        }
    }
    present(renderer);
}
