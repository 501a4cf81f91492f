// Posted calls: one queue for the whole program, and nothing run for a window that has gone.
#include <gtest/gtest.h>

#include <thread>

#include "apoio_janela.hpp"
#include "window/postagem.hpp"

namespace extrator::teste {
namespace {

TEST(Postagem, ChamadasDeQualquerFioNaOrdemEmQueForamPostadas) {
    std::vector<int> ordem;
    janela::postar([&] { ordem.push_back(0); });
    std::thread([&] {
        for (int i = 1; i <= 100; ++i) janela::postar([&ordem, i] { ordem.push_back(i); });
    }).join();
    janela::postar([&] { ordem.push_back(101); });
    ASSERT_TRUE(esperar_ate([&] { return ordem.size() == 102; }));
    for (int i = 0; i <= 101; ++i) EXPECT_EQ(ordem[std::size_t(i)], i);
}

TEST(Postagem, NadaRodaDepoisQueAJanelaSeVai) {
    // Pending when the window is closed (scheduled for destruction) or already gone.
    for (const bool so_fechada : {true, false}) {
        SCOPED_TRACE(so_fechada);
        auto* quadro = new wxFrame(nullptr, wxID_ANY, "presença");
        auto* presenca = new janela::Presenca(*quadro);
        bool antes = false;
        bool depois = false;
        presenca->postar([&] { antes = true; });
        ASSERT_TRUE(esperar_ate([&] { return antes; }));
        presenca->postar([&] { depois = true; });
        std::thread([&] { presenca->postar([&] { depois = true; }); }).join();
        quadro->Destroy();
        if (!so_fechada) {
            delete presenca;
            presenca = nullptr;
        }
        wxTheApp->ProcessPendingEvents();
        EXPECT_FALSE(depois);
        ASSERT_TRUE(esperar_ate([&] { return wxTopLevelWindows.Find(quadro) == nullptr; }));
        delete presenca;
        EXPECT_FALSE(depois);
    }
}

} // namespace
} // namespace extrator::teste
