#pragma once
// What a person reads of a code's content, in Portuguese: the one-line summary of the list's
// "Descrição" column, the warning of a failed check, and the details pane's lines.
#include <string>
#include <utility>
#include <vector>

#include "conteudo/conteudo.hpp"
#include "conteudo/recebedor.hpp"

namespace extrator::conteudo {

// The kind as a person names it: "PIX", "NF-e", "NFC-e", "CT-e", "CT-e OS", "MDF-e", "BP-e",
// "QR-bill", "Link", "Texto".
std::string nome_do_documento(const Conteudo& conteudo);

// The summary, parts separated by " · ":
//   "PIX · EMPRESA LTDA · BELO HORIZONTE · R$ 10,00 · verificado" ("verificado" when every
//   check conferred; no amount when the code leaves it to the payer)
//   "NFC-e · AM · CNPJ 01.144.012/0001-52 · nº 123.456.789 · série 123 · homologação"
//   ("homologação" only for a test document)
//   "QR-bill · CHF 1 949,75 · Robert Schneider AG"
//   "Link · www.exemplo.com.br", "Texto"
// A part the code does not carry is left out. It says nothing of failed checks: aviso() does.
std::string resumo(const Conteudo& conteudo);

// Empty when no check failed; otherwise one sentence naming the kind and the failed checks
// and what to do, e.g. "Atenção: o código PIX não confere (CRC); não pague sem confirmar com
// quem o enviou."
std::string aviso(const Conteudo& conteudo);

// The "Descrição" column: the warning (if any), then the summary, then, when the page's text
// lacks the PIX receiver, " · " and PISTA_RECEBEDOR_AUSENTE.
std::string descricao(const Conteudo& conteudo,
                      PresencaDoRecebedor recebedor = PresencaDoRecebedor::sem_como_dizer);

// The details pane, one (label, value) pair a line: "Tipo", every field as a person reads
// it, each check's verdict ("confere" or what is wrong), and the receiver against the page
// when that could be told.
std::vector<std::pair<std::string, std::string>> linhas_de_detalhe(
    const Conteudo& conteudo, PresencaDoRecebedor recebedor = PresencaDoRecebedor::sem_como_dizer);

// The same pairs as one text, "Rótulo: valor" a line, each line ended by '\n': the fields in
// full, for a details pane or a tooltip. The warning, when there is one, comes first.
std::string detalhes(const Conteudo& conteudo,
                     PresencaDoRecebedor recebedor = PresencaDoRecebedor::sem_como_dizer);

} // namespace extrator::conteudo
