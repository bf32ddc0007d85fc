#pragma once

#include "core/window_resize_watcher.h"

namespace kestro {

// The kit's window watcher under the name that the library screen knows it by.
class WindowSizeWatcher final : public WindowResizeWatcher {
public:
    using WindowResizeWatcher::WindowResizeWatcher;
};

} // namespace kestro
