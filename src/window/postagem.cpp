/*
 * Queues callables on the wx application object; the caller does not wait.
 */
#include "window/postagem.hpp"

#include <wx/app.h>

namespace extrator::janela {

void postar(std::function<void()> chamada) {
    if (wxAppConsole* app = wxAppConsole::GetInstance()) {
        app->CallAfter(std::move(chamada));
    }
}

} // namespace extrator::janela
