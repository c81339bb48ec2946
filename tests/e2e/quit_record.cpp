// Records, for the end-to-end tests, when the real program saw its quit:
// loaded into corvala with LD_PRELOAD, it stands in front of
// SDL_RenderPresent, counting the frames presented, and of
// SDL_SetEventFilter, wrapping the program's event filter so as to note the
// frame and the time at which the first quit event went through it, that is
// when SDL produced the quit. When the process exits it writes one line to
// the file named by CORVALA_QUIT_RECORD:
//   <frames> <frames presented when the quit was produced, or -1>
//   <CLOCK_MONOTONIC ns then> <CLOCK_MONOTONIC ns at exit>
// So a test can check in frames, whatever the machine's load, how soon the
// loop ended after SDL produced the quit, and tell the time SDL took to read
// what came before it from the time the program took to end. The program is
// unchanged and knows nothing of this. Linux only (RTLD_NEXT); built without
// sanitizers, as it goes into programs built with and without them.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Record {
    long frames = 0;
    long quitFrame = -1;
    long long quitAt = 0;
    SDL_EventFilter filter = nullptr;  // the program's own
    void* userdata = nullptr;

    ~Record() {
        const char* path = std::getenv("CORVALA_QUIT_RECORD");
        if (path == nullptr) return;
        std::FILE* out = std::fopen(path, "w");
        if (out == nullptr) return;
        std::fprintf(out, "%ld %ld %lld %lld\n", frames, quitFrame, quitAt, Now());
        std::fclose(out);
    }
};

Record record;

// SDL calls it for every event, on the thread that produces it; the
// program's filter may turn a close into a quit, so the event is looked at
// after it.
int Watch(void* /*userdata*/, SDL_Event* event) {
    const int keep = record.filter != nullptr ? record.filter(record.userdata, event) : 1;
    if (event->type == SDL_QUIT && record.quitFrame < 0) {
        record.quitFrame = record.frames;
        record.quitAt = Now();
    }
    return keep;
}

template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto present = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    ++record.frames;
    present(renderer);
}

extern "C" void SDL_SetEventFilter(SDL_EventFilter filter, void* userdata) {
    static const auto set = Next<void (*)(SDL_EventFilter, void*)>("SDL_SetEventFilter");
    record.filter = filter;
    record.userdata = userdata;
    set(filter != nullptr ? Watch : nullptr, nullptr);
}
