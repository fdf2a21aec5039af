// plocktorn on Linux: the Windows host's program shape over the same engine interface,
// with the engine's own window as the main window, shown at once.
#include "plocktorn_engine.h"
#include "plocktorn_plugins.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string programFolder()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return ".";
    std::string program(path.data(), static_cast<size_t>(length));
    return program.substr(0, program.find_last_of('/'));
}

void firstFrame(void *)
{
    // For the start-up benchmark: the first frame on screen that shows the app's content.
    if (std::getenv("PLOCKTORN_REPORT_FIRST_FRAME")) {
        std::printf("FIRST_FRAME\n");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::string data = programFolder() + "/data/";
    const std::string assets = data + "assets", icu = data + "icudtl.dat", app = data + "app.so";
    PlkProjectProperties project{};
    project.struct_size = sizeof project;
    project.assets_path = assets.c_str();
    project.icu_data_path = icu.c_str();
    project.app_library_path = app.c_str();
    project.entrypoint_argc = argc - 1; // arguments on Linux are UTF-8 already
    project.entrypoint_argv = argv + 1;

    PlkEngineRef engine = PlkEngineCreate(&project);
    if (!engine)
        return 1;
    PlkViewControllerRef controller = PlkViewControllerCreate(1280, 720, engine);
    if (!controller) {
        PlkEngineDestroy(engine);
        return 1;
    }
    PlkViewRef view = PlkViewControllerGetView(controller);
    if (!view) {
        PlkViewControllerDestroy(controller);
        return 1;
    }
    PLK_REGISTER_PLUGINS(engine);
    // Shown at once: the app makes its window with the page its boot decided (or the busy
    // circle, when that takes long), so the first frame on screen shows it and none is
    // drawn off screen before.
    PlkViewShow(view);
    PlkEngineSetNextFrameCallback(engine, firstFrame, nullptr);
    PlkViewControllerForceRedraw(controller);
    const int code = PlkRunLoop();
    PlkViewControllerDestroy(controller);
    return code;
}
