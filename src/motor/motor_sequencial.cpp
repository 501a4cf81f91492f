#include <array>

#include "leitura/decodificacao.hpp"
#include "busca/figuras.hpp"
#include "motor/motor.hpp"
#include "pdf/imagens.hpp"

namespace extrator {
namespace {

// Decodes each variant when it is asked for, so only one variant exists at a time (and the
// one before it, while the next is made from it).
class DecodificacaoSob : public Decodificacao {
public:
    DecodificacaoSob(const cv::Mat& img, const std::atomic<bool>* parada) : variantes_(img, parada) {}
    Leitura variante(int idx) override {
        return ler([&] { return variantes_.decodificar(idx); });
    }

private:
    VariantesEmSequencia variantes_;
};

class MotorSequencial : public Motor {
public:
    MotorSequencial(std::uint64_t disponivel, const std::atomic<bool>* parada)
        : disponivel_(disponivel), parada_(parada) {}

    void documento_aberto(pdf::Contexto& ctx, pdf::Documento&, const ArquivoAberto& arquivo, int) override {
        ctx_ = &ctx;
        arquivo_ = arquivo;
    }
    void pagina_carregada(int) override {}
    void passo_concluido(int, const Passo&, bool) override {}
    void documento_fechando() override { ctx_ = nullptr; }

    PaginaDesenhada renderizar(pdf::Pagina& pagina, LugarFigura lugar, float zoom) override {
        if (ctx_ && lugar.pagina >= 0)
            return renderizar_isolada(arquivo_, lugar.pagina, zoom, *ctx_);
        return desenhar_pagina(pagina, zoom);
    }

    ImagemEmbutida imagem(pdf::Documento& doc, LugarFigura, int xref) override {
        return extrair_e_decodificar(doc, xref, disponivel_);
    }

    std::unique_ptr<Decodificacao> decodificar(const cv::Mat& img_bgr, LugarFigura) override {
        return decodificacao_em_sequencia(img_bgr, parada_);
    }

private:
    const std::uint64_t disponivel_;
    const std::atomic<bool>* parada_;
    pdf::Contexto* ctx_ = nullptr;
    ArquivoAberto arquivo_;
};

} // namespace

std::unique_ptr<Decodificacao> decodificacao_em_sequencia(const cv::Mat& img_bgr, const std::atomic<bool>* parada) {
    return std::make_unique<DecodificacaoSob>(img_bgr, parada);
}

std::unique_ptr<Motor> novo_motor_sequencial(std::uint64_t disponivel, const std::atomic<bool>* parada) {
    return std::make_unique<MotorSequencial>(disponivel, parada);
}

} // namespace extrator
