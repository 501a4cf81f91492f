#pragma once
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "busca/observador.hpp"
#include "busca/varredura_documento.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {

// Keeps every line and status text, in order.
class Gravador : public Observador {
public:
    void log(const std::string& mensagem) override {
        std::lock_guard t(m_);
        linhas.push_back(mensagem);
    }
    void postar_status(const std::string& texto) override {
        std::lock_guard t(m_);
        status.push_back(texto);
        // The page's line always comes before its status text.
        status_apos_linha.push_back(linhas.empty() ? "" : linhas.back());
    }
    std::vector<std::string> linhas;
    std::vector<std::string> status;
    std::vector<std::string> status_apos_linha;

private:
    std::mutex m_;
};

// The lines with each run of variant hit lines folded into one "<acertos>" line, after
// checking that the run names variants in increasing order. Which variants hit depends on
// the detector; that some did, and where the run stands, does not.
inline std::vector<std::string> dobrar_acertos(const std::vector<std::string>& linhas) {
    static const std::regex acerto(R"(    QRCode decodificado na variante ([0-9]|1[0-3])\.)");
    std::vector<std::string> saida;
    int anterior = 0;
    for (const auto& l : linhas) {
        std::smatch m;
        if (std::regex_match(l, m, acerto)) {
            const int idx = std::stoi(m[1]);
            if (!saida.empty() && saida.back() == "<acertos>") {
                if (idx <= anterior)
                    saida.push_back("<acertos fora de ordem>");
            } else {
                saida.push_back("<acertos>");
            }
            anterior = idx;
        } else {
            saida.push_back(l);
        }
    }
    return saida;
}

// What one scan of a file gave: the records, or the failure's message, and the lines.
struct Execucao {
    std::vector<QRCodeResult> resultados;
    bool falhou = false;
    std::string erro;
    std::vector<std::string> linhas;
    std::vector<std::string> status;
    std::vector<std::string> status_apos_linha;
};

// `livre`, when given, stands for the memory the machine has free.
inline Execucao varrer(const std::string& caminho, int trabalhos, Varredura::MemoriaLivre livre = {}) {
    Gravador g;
    Varredura v(g, trabalhos, std::move(livre));
    Execucao e;
    try {
        e.resultados = v.extrair_qrcode_do_pdf(caminho);
    } catch (const std::exception& ex) {
        e.falhou = true;
        e.erro = ex.what();
    }
    e.linhas = g.linhas;
    e.status = g.status;
    e.status_apos_linha = g.status_apos_linha;
    return e;
}

} // namespace extrator::teste
