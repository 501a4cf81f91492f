#pragma once
#include <functional>

namespace extrator::janela {

// Hands a call to the GUI thread. Every posted call of the program goes through the application
// object, so that they run in the order in which they were posted, from any thread, and none is
// ever queued on a window that may be gone. Without an application object there is no event
// loop to run it, and the call is dropped.
void postar(std::function<void()> chamada);

} // namespace extrator::janela
