// The program itself, as the desktop starts it: its window comes up, and a close from the
// window manager ends it the ordinary way, through the application's exit, with status 0.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>

#include "apoio_gtk.hpp"
#include "apoio_janela.hpp"
#include "plataforma/utf8.hpp"
#include "support/pdf_fixture.hpp"

extern char** environ;

namespace extrator::teste {
namespace {

// The top-level X window of process `pid` whose title is `titulo`.
std::optional<Window> janela_do_processo(Display* x, pid_t pid, const std::string& titulo) {
    const Atom atomo_pid = XInternAtom(x, "_NET_WM_PID", True);
    if (atomo_pid == None) return std::nullopt;
    Window raiz, pai, *filhas = nullptr;
    unsigned quantas = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &raiz, &pai, &filhas, &quantas)) return std::nullopt;
    std::optional<Window> achada;
    for (unsigned i = 0; i < quantas && !achada; ++i) {
        Atom tipo;
        int formato;
        unsigned long n, resto;
        unsigned char* dados = nullptr;
        if (XGetWindowProperty(x, filhas[i], atomo_pid, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto,
                               &dados) == Success && dados != nullptr && n == 1) {
            const auto dono = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(dados));
            char* nome = nullptr;
            if (dono == pid && XFetchName(x, filhas[i], &nome) && nome != nullptr && titulo == nome) achada = filhas[i];
            if (nome != nullptr) XFree(nome);
        }
        if (dados != nullptr) XFree(dados);
    }
    if (filhas != nullptr) XFree(filhas);
    return achada;
}

TEST(Aplicativo, AbreEFechaPeloGerenciadorDeJanelas) {
#ifndef EXTRATOR_APP
    GTEST_SKIP() << "the program is not built";
#else
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    PastaTemporaria pasta;
    std::string programa = EXTRATOR_APP;
    char* argv[] = {programa.data(), nullptr};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addchdir_np(&acoes, pasta.caminho().c_str());
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&acoes);

    std::optional<Window> janela;
    EXPECT_TRUE(esperar_ate([&] { return (janela = janela_do_processo(x, pid, "Extrator de QRCode de PDF")).has_value(); },
                            std::chrono::seconds(30)));
    int estado = 0;
    bool terminou = false;
    if (janela) {
        pedir_fechamento(x, *janela);
        terminou = esperar_ate([&] { return waitpid(pid, &estado, WNOHANG) == pid; }, std::chrono::seconds(30));
    }
    if (!terminou) {
        kill(pid, SIGKILL);
        waitpid(pid, &estado, 0);
    }
    XCloseDisplay(x);
    EXPECT_TRUE(terminou);
    EXPECT_TRUE(WIFEXITED(estado)) << "signal " << (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
    EXPECT_EQ(WEXITSTATUS(estado), 0);
    // Nothing is logged before a file is chosen.
    EXPECT_FALSE(std::filesystem::exists(pasta / "log_qrcode_pdf.txt"));
#endif
}

// As the file manager's "Abrir com" starts it (`extrator-qrcode-pdf %f`): the file given runs
// at once, named by its absolute path, though given relative to the working folder; also when
// its name is not UTF-8 (Latin-1 here), which the log shows with U+FFFD for each stray byte.
TEST(Aplicativo, ArquivoDadoNaPartida) {
#ifndef EXTRATOR_APP
    GTEST_SKIP() << "the program is not built";
#else
    for (const std::string nome : {"boleto de março.pdf", "boleto de mar\xE7o.pdf"}) {
        SCOPED_TRACE(plataforma::utf8_saneado(nome));
        PastaTemporaria pasta;
        const std::filesystem::path pdf = pasta.caminho() / nome;
        {
            PdfFixture fixture;
            fixture.desenhar_qr_vetorial(fixture.nova_pagina(), qr_modulos("dado na partida"), 20, 20, 3);
            fixture.salvar(pdf.string());
        }
        std::string programa = EXTRATOR_APP;
        std::string arquivo = nome;
        char* argv[] = {programa.data(), arquivo.data(), nullptr};
        // A desktop session's locale is UTF-8, and wx reads the command line in the locale's
        // encoding.
        std::vector<std::string> variaveis;
        for (char** v = environ; *v != nullptr; ++v)
            if (!std::string_view(*v).starts_with("LC_ALL=")) variaveis.emplace_back(*v);
        variaveis.emplace_back("LC_ALL=C.UTF-8");
        std::vector<char*> ambiente;
        for (std::string& v : variaveis) ambiente.push_back(v.data());
        ambiente.push_back(nullptr);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addchdir_np(&acoes, pasta.caminho().c_str());
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv, ambiente.data()), 0);
        posix_spawn_file_actions_destroy(&acoes);

        const std::filesystem::path log = pasta / "log_qrcode_pdf.txt";
        const std::string fim = "dado na partida\n" + std::string(60, '-') + "\n";
        const bool terminou_a_execucao =
            esperar_ate([&] { return ler_arquivo(log).ends_with(fim); }, std::chrono::seconds(60));
        // The closing box is up now; nothing more is looked at.
        int estado = 0;
        kill(pid, SIGKILL);
        waitpid(pid, &estado, 0);
        ASSERT_TRUE(terminou_a_execucao) << ler_arquivo(log);
        const std::vector<std::string> l = linhas(ler_arquivo(log));
        ASSERT_GE(l.size(), 4u);
        EXPECT_EQ(l[0], std::string(52, '='));
        EXPECT_EQ(l[1], "Arquivo selecionado: " + plataforma::utf8_saneado(pdf.string()));
        EXPECT_EQ(l[2], "Iniciando processamento...");
        EXPECT_EQ(l[3], "Abrindo PDF...");
    }
#endif
}

} // namespace
} // namespace extrator::teste
