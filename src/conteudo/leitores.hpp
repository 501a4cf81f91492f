#pragma once
// The readers of each kind, tried in turn by analisar(), and what they share to fill a
// Conteudo. Internal to the library.
#include <optional>
#include <string>
#include <string_view>

#include "conteudo/conteudo.hpp"

namespace extrator::conteudo {

// Each reader answers nullopt when the text is not of its kind, and otherwise a Conteudo of
// that kind whatever the text's faults.
std::optional<Conteudo> ler_pix(std::string_view texto);            // pix.cpp
std::optional<Conteudo> ler_documento_fiscal(std::string_view texto);  // documento_fiscal.cpp
std::optional<Conteudo> ler_qrbill(std::string_view texto);         // qrbill.cpp

inline void adicionar_campo(Conteudo& c, std::string chave, std::string rotulo, std::string valor,
                            std::string exibicao) {
    c.campos.push_back({std::move(chave), std::move(rotulo), std::move(valor), std::move(exibicao)});
}

inline void adicionar_campo(Conteudo& c, std::string chave, std::string rotulo, std::string valor) {
    std::string exibicao = valor;
    adicionar_campo(c, std::move(chave), std::move(rotulo), std::move(valor), std::move(exibicao));
}

inline void conferiu(Conteudo& c, std::string nome) { c.verificacoes.push_back({std::move(nome), true, {}}); }

inline void falhou(Conteudo& c, std::string nome, std::string problema) {
    c.verificacoes.push_back({std::move(nome), false, std::move(problema)});
}

inline void verificar(Conteudo& c, std::string nome, bool confere, std::string problema) {
    if (confere)
        conferiu(c, std::move(nome));
    else
        falhou(c, std::move(nome), std::move(problema));
}

} // namespace extrator::conteudo
