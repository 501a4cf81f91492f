// The large blocks of work done ahead held to their account's limit, whichever thread frees them.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "plataforma/blocos_adiantados.hpp"
#include "plataforma/memoria.hpp"

namespace plataforma = extrator::plataforma;
namespace blocos = extrator::plataforma::blocos_adiantados;

TEST(BlocosAdiantados, ContaRecusaAlemDoLimiteSoNasThreadsMarcadas) {
    constexpr std::size_t MIB = 1 << 20;
    const auto conta = std::make_shared<blocos::Conta>();
    conta->limitar(20 * MIB);
    void* primeiro = nullptr;
    void* recusado = nullptr;
    void* depois = nullptr;
    std::thread([&] {
        const blocos::Marca marca(conta);
        primeiro = plataforma::alocar_bloco_grande(12 * MIB);
        recusado = plataforma::alocar_bloco_grande(12 * MIB);
    }).join();
    ASSERT_NE(primeiro, nullptr);
    EXPECT_EQ(recusado, nullptr);
    EXPECT_EQ(conta->em_uso(), 12 * MIB);

    // An unmarked thread (the search's) is never refused, nor counted.
    void* da_busca = plataforma::alocar_bloco_grande(24 * MIB);
    ASSERT_NE(da_busca, nullptr);
    EXPECT_EQ(conta->em_uso(), 12 * MIB);
    plataforma::liberar_bloco_grande(da_busca);

    // Freed on another thread than the one that took it, the block leaves its account.
    plataforma::liberar_bloco_grande(primeiro);
    EXPECT_EQ(conta->em_uso(), 0u);
    std::thread([&] {
        const blocos::Marca marca(conta);
        depois = plataforma::alocar_bloco_grande(12 * MIB);
    }).join();
    ASSERT_NE(depois, nullptr);
    plataforma::liberar_bloco_grande(depois);
    EXPECT_EQ(conta->em_uso(), 0u);
}
