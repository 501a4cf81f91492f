// The window on screens of every size: it keeps its start size where the work area holds it,
// fits into a smaller one, is centred, and never gets so small that a control leaves it. Each
// screen is an Xvfb of its own (with a window manager when openbox is installed), and each case
// is this test binary started again on the child test below, on that screen.
#include <gtest/gtest.h>

#ifdef __WXGTK__
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include <wx/display.h>

#include "apoio_janela.hpp"

extern char** environ;

namespace extrator::teste {
namespace {

const char* const VAR_TELA = "EXTRATOR_TESTE_TELA";

wxWindow* painel_de(QRCodePDFFrame& janela) {
    return janela.GetChildren().GetFirst()->GetData();
}

// Every control of the panel lies whole inside it (inside what it scrolls over, on a screen
// smaller than the controls need), none empty, and the text box shows a few lines at least.
void conferir_controles_visiveis(QRCodePDFFrame& janela) {
    wxWindow* painel = painel_de(janela);
    wxSize rolado = painel->GetClientSize();
    rolado.IncTo(painel->GetVirtualSize());
    const wxRect dentro(wxPoint(0, 0), rolado);
    EXPECT_EQ(painel->GetSize(), janela.GetClientSize());
    for (wxWindow* w : painel->GetChildren()) {
        const wxRect r = w->GetRect();
        SCOPED_TRACE(utf8(w->GetClassInfo()->GetClassName()));
        EXPECT_GT(r.width, 0);
        EXPECT_GT(r.height, 0);
        EXPECT_TRUE(dentro.Contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height << " in "
                                        << dentro.width << "x" << dentro.height;
    }
    EXPECT_GE(janela.txt_resultado->GetSize().y, 3 * janela.txt_resultado->GetCharHeight());
    EXPECT_GE(janela.lista_codigos->GetSize().y, 4 * janela.txt_resultado->GetCharHeight());
    // The buttons keep their own size, so nothing of them is cut off.
    for (wxWindow* b : {janela.btn_selecionar, janela.btn_cancelar, janela.btn_abrir_log}) EXPECT_EQ(b->GetSize(), b->GetBestSize());
}

// The child: the window on the screen it was given.
TEST(TelaFilho, CabeNaTela) {
    if (std::getenv(VAR_TELA) == nullptr) GTEST_SKIP() << "only as the child of Tela";
    PastaTemporaria pasta;
    JanelaDeTeste janela(pasta.caminho());
    // Under a window manager the frame's final place and size come a little after it shows.
    const wxRect area = wxDisplay(&*janela).GetClientArea();
    const wxSize inicial = janela->FromDIP(wxSize(900, 700));
    const wxSize esperado(std::min(inicial.x, area.width), std::min(inicial.y, area.height));
    auto assentou = [&] {
        const wxRect r = janela->GetScreenRect();
        return painel_de(*janela)->GetSize() == janela->GetClientSize() &&
               std::abs((r.x - area.x) - (area.GetRight() - r.GetRight())) <= 1 &&
               std::abs((r.y - area.y) - (area.GetBottom() - r.GetBottom())) <= 1;
    };
    esperar_ate(assentou, std::chrono::seconds(5));
    for (int i = 0; i < 20; ++i) {
        processar_pendentes();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const wxRect r = janela->GetScreenRect();
    SCOPED_TRACE(testing::Message() << "area " << area.x << "," << area.y << " " << area.width << "x" << area.height
                                    << ", janela " << r.x << "," << r.y << " " << r.width << "x" << r.height);
    EXPECT_EQ(janela->GetSize(), esperado);
    EXPECT_TRUE(area.Contains(r));
    EXPECT_NEAR(r.x - area.x, area.GetRight() - r.GetRight(), 1);
    EXPECT_NEAR(r.y - area.y, area.GetBottom() - r.GetBottom(), 1);
    conferir_controles_visiveis(*janela);

    // Made as small as the person can: it stops where every control still shows.
    const wxSize minimo = janela->GetMinSize();
    EXPECT_NE(minimo, wxDefaultSize);
    EXPECT_LE(minimo.x, esperado.x);
    EXPECT_LE(minimo.y, esperado.y);
    janela->SetSize(wxSize(60, 60));
    esperar_ate([&] { return painel_de(*janela)->GetSize() == janela->GetClientSize() && janela->GetSize() == minimo; },
                std::chrono::seconds(5));
    EXPECT_EQ(janela->GetSize(), minimo);
    conferir_controles_visiveis(*janela);
}

// A process, ended when it goes out of scope.
class Processo {
public:
    Processo(std::vector<std::string> argumentos, const std::vector<std::string>& extras, int saida = -1) {
        // The extras replace variables of the same name.
        std::vector<std::string> ambiente;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view v(*e);
            const bool trocada = std::any_of(extras.begin(), extras.end(), [&](const std::string& x) {
                return v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1);
            });
            if (!trocada) ambiente.emplace_back(v);
        }
        ambiente.insert(ambiente.end(), extras.begin(), extras.end());
        std::vector<char*> envp;
        for (std::string& v : ambiente) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& a : argumentos) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        if (saida >= 0) posix_spawn_file_actions_adddup2(&acoes, saida, 3);
        if (posix_spawnp(&pid_, argv[0], &acoes, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&acoes);
    }
    ~Processo() {
        if (pid_ <= 0 || terminou_) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool iniciou() const { return pid_ > 0; }
    // Its exit status, -1 when it did not end in time.
    int esperar(std::chrono::seconds limite) {
        int estado = 0;
        const auto fim = std::chrono::steady_clock::now() + limite;
        while (waitpid(pid_, &estado, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > fim) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        terminou_ = true;
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    }

private:
    pid_t pid_ = -1;
    bool terminou_ = false;
};

bool tem_no_path(const std::string& programa) {
    const char* path = std::getenv("PATH");
    std::string_view resto = path != nullptr ? path : "";
    while (!resto.empty()) {
        const std::size_t fim = std::min(resto.find(':'), resto.size());
        if (access((std::string(resto.substr(0, fim)) + "/" + programa).c_str(), X_OK) == 0) return true;
        resto.remove_prefix(std::min(fim + 1, resto.size()));
    }
    return false;
}

struct Tela {
    int largura, altura, escala;
    bool com_gerenciador;
};

class TelaDeTamanho : public ::testing::TestWithParam<Tela> {};

TEST_P(TelaDeTamanho, JanelaCabeCentradaEInteira) {
    const Tela tela = GetParam();
    if (tela.com_gerenciador && !tem_no_path("openbox")) GTEST_SKIP() << "openbox is not installed";
    // The screen: Xvfb tells its display number on the pipe.
    int canal[2];
    ASSERT_EQ(pipe(canal), 0);
    Processo xvfb({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                   std::to_string(tela.largura) + "x" + std::to_string(tela.altura) + "x24"},
                  {}, canal[1]);
    close(canal[1]);
    ASSERT_TRUE(xvfb.iniciou());
    std::string numero;
    char c;
    while (read(canal[0], &c, 1) == 1 && c != '\n') numero += c;
    close(canal[0]);
    ASSERT_FALSE(numero.empty());
    const std::string display = "DISPLAY=:" + numero;
    std::optional<Processo> gerenciador;
    if (tela.com_gerenciador) {
        gerenciador.emplace(std::vector<std::string>{"openbox"}, std::vector<std::string>{display});
        ASSERT_TRUE(gerenciador->iniciou());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    Processo filho({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=TelaFilho.CabeNaTela"},
                   {display, "GDK_SCALE=" + std::to_string(tela.escala), std::string(VAR_TELA) + "=1"});
    ASSERT_TRUE(filho.iniciou());
    EXPECT_EQ(filho.esperar(std::chrono::seconds(60)), 0);
}

INSTANTIATE_TEST_SUITE_P(Telas, TelaDeTamanho,
                         testing::Values(Tela{1366, 768, 1, false}, Tela{1366, 768, 2, false},
                                         Tela{800, 600, 2, false}, Tela{640, 480, 1, false},
                                         Tela{1366, 768, 1, true}, Tela{1366, 768, 2, true},
                                         Tela{800, 600, 1, true}),
                         [](const testing::TestParamInfo<Tela>& info) {
                             const Tela& t = info.param;
                             return std::to_string(t.largura) + "x" + std::to_string(t.altura) + "_escala" +
                                    std::to_string(t.escala) + (t.com_gerenciador ? "_openbox" : "");
                         });

} // namespace
} // namespace extrator::teste
#endif
