// The window tests run in one process with one application object, as the program does.
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>
#ifdef __WXGTK__
#include <glib.h>
#endif
#include <wx/init.h>

#include "apoio_janela.hpp"

namespace {

// A toolkit assertion is a test failure, not a dialog that would wait for a click.
void falhar_na_asercao(const wxString& arquivo, int linha, const wxString& funcao, const wxString& condicao,
                       const wxString& mensagem) {
    ADD_FAILURE_AT(arquivo.utf8_string().c_str(), linha)
        << "wx: " << condicao.utf8_string() << " em " << funcao.utf8_string() << ": " << mensagem.utf8_string();
}

#ifdef __WXGTK__
// So is a critical warning of GTK or GLib: a call it refused (a text it would not insert, a
// widget gone), which it otherwise only prints.
void falhar_no_critico(const gchar* dominio, GLogLevelFlags, const gchar* mensagem, gpointer) {
    ADD_FAILURE() << (dominio != nullptr ? dominio : "") << ": " << mensagem;
}
#endif

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display: the build does it.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
#ifdef __WXGTK__
    // GTK's file chooser saves its settings on use, and its recent files: in memory and in a
    // folder of the tests, never in the user's own.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // A test's child process (see fechamento_test.cpp) uses its parent's folder.
    char dados[] = "/tmp/extrator-janela-dados-XXXXXX";
    const char* herdada = std::getenv("XDG_DATA_HOME");
    const bool propria = herdada == nullptr || std::string_view(herdada).find("/extrator-janela-dados-") == std::string_view::npos;
    if (propria) {
        if (mkdtemp(dados) == nullptr) return 2;
        setenv("XDG_DATA_HOME", dados, 1);
    }
#endif
    wxApp::SetInstance(new extrator::teste::AppDeTeste());
    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(wx_argc, wx_argv)) return 2;
    wxSetAssertHandler(falhar_na_asercao);
#ifdef __WXGTK__
    for (const char* dominio : {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO"})
        g_log_set_handler(dominio, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                          falhar_no_critico, nullptr);
#endif
    wxTheApp->CallOnInit();
    const int resultado = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
#ifdef __WXGTK__
    std::error_code erro;
    if (propria) std::filesystem::remove_all(dados, erro);
#endif
    return resultado;
}
