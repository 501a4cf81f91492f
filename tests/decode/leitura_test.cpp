// A variant's reading as a value: the kind of a failure decides whether the search ends the
// document on it or an engine redoes the work.
#include <functional>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "leitura/decodificacao.hpp"
#include "leitura/leitura.hpp"

namespace extrator {
namespace {

TEST(Leitura, CadaFalhaPeloSeuTipo) {
    struct Caso {
        const char* nome;
        std::function<TextosLidos()> decodificar;
        Leitura::Falha falha;
    };
    const Caso casos[] = {
        {"textos", [] { return TextosLidos{"a", "b"}; }, Leitura::Falha::nenhuma},
        {"nenhum código", [] { return TextosLidos{}; }, Leitura::Falha::nenhuma},
        {"bad_alloc", []() -> TextosLidos { throw std::bad_alloc(); }, Leitura::Falha::memoria},
        {"OpenCV sem memória",
         []() -> TextosLidos { throw cv::Exception(cv::Error::StsNoMem, "sem memória", "f", "a.cpp", 1); },
         Leitura::Falha::memoria},
        {"OpenCV, outra falha",
         []() -> TextosLidos { throw cv::Exception(cv::Error::StsBadArg, "argumento", "f", "a.cpp", 1); },
         Leitura::Falha::outra},
        {"cancelada", []() -> TextosLidos { throw DecodificacaoCancelada(); }, Leitura::Falha::cancelada},
        {"outra", []() -> TextosLidos { throw std::runtime_error("detector"); }, Leitura::Falha::outra},
    };
    for (const Caso& c : casos) {
        Leitura leitura = ler(c.decodificar);
        EXPECT_EQ(leitura.falha, c.falha) << c.nome;
        EXPECT_EQ(leitura.respondida(), c.falha == Leitura::Falha::nenhuma) << c.nome;
        EXPECT_EQ(static_cast<bool>(leitura.erro), c.falha != Leitura::Falha::nenhuma) << c.nome;
        if (leitura.respondida())
            EXPECT_EQ(std::move(leitura).textos_ou_falha(), c.decodificar()) << c.nome;
        else
            EXPECT_ANY_THROW(std::move(leitura).textos_ou_falha()) << c.nome;
    }
}

} // namespace
} // namespace extrator
